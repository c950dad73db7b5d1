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
# commit rather than of the build, so two builds of one commit give the same
# bytes (Debian's SOURCE_DATE_EPOCH). A date given from outside wins.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
    # safe.directory: root may pack a checkout that another user owns.
    execute_process(COMMAND git -c "safe.directory=${CPACK_VELLORAN_SOURCE_DIR}"
            -C "${CPACK_VELLORAN_SOURCE_DIR}" log -1 --format=%ct
        OUTPUT_VARIABLE commit_time OUTPUT_STRIP_TRAILING_WHITESPACE
        RESULT_VARIABLE failed ERROR_QUIET)
    if(failed OR NOT commit_time MATCHES "^[0-9]+$")
        message(WARNING "Velloran: no git commit to date the package by, nor SOURCE_DATE_EPOCH: "
            "it carries today's date and will not be reproducible.")
    else()
        set(ENV{SOURCE_DATE_EPOCH} ${commit_time})
    endif()
endif()
