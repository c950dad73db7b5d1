# Read by cpack before it packs (CPACK_PROJECT_CONFIG_FILE): a Debian package
# is built only from a hardened build, with its dependencies worked out, and
# dated by the commit it is built from.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
    return()
endif()

# Without dpkg-shlibdeps, CPack would only warn and write a package that
# depends on nothing.
find_program(VELLORAN_SHLIBDEPS dpkg-shlibdeps NO_CACHE NO_CMAKE_SYSTEM_PATH)
if(NOT VELLORAN_SHLIBDEPS)
    message(FATAL_ERROR "Velloran: dpkg-shlibdeps is missing, so the package's dependencies cannot "
        "be worked out. Install dpkg-dev and file (scripts/deps.sh package), then pack again.")
endif()
if(CPACK_VELLORAN_SANITIZE)
    message(FATAL_ERROR "Velloran: this is a sanitizer build (VELLORAN_SANITIZE), which is not for "
        "shipping; pack an ordinary build.")
endif()
if(NOT CPACK_VELLORAN_BUILDFLAGS)
    message(FATAL_ERROR "Velloran: this build folder was configured without Debian's hardening "
        "flags (dpkg-buildflags was missing). Install dpkg-dev (scripts/deps.sh package), "
        "configure and build again (cmake build && cmake --build build), then pack.")
endif()

# Every file in the package, and the package itself, carries the time of the
# commit (sourcedate.cmake).
include(${CPACK_VELLORAN_SOURCE_DIR}/cmake/sourcedate.cmake)
