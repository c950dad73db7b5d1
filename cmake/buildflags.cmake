# Debian's compiler and linker flags for the Linux build, which the Debian
# package ships: hardening (stack protector, _FORTIFY_SOURCE, read-only
# relocations, bind-now) and build paths mapped out of the binary, so that two
# builds of one commit in different folders give the same bytes. Included
# from the top-level CMakeLists.txt before any target. A sanitizer build
# leaves them out: _FORTIFY_SOURCE's checked functions hide accesses from
# AddressSanitizer.
#
# VELLORAN_BUILDFLAGS says whether they were applied: cpack refuses to pack a
# build made without them (cmake/cpackchecks.cmake).
set(VELLORAN_BUILDFLAGS OFF)
if(VELLORAN_SANITIZE OR CMAKE_CROSSCOMPILING OR NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    return()
endif()
find_program(VELLORAN_DPKG_BUILDFLAGS dpkg-buildflags)
if(NOT VELLORAN_DPKG_BUILDFLAGS)
    message(STATUS "dpkg-buildflags (package dpkg-dev) not found: built without Debian's hardening "
        "flags, so this build cannot be packed (scripts/deps.sh package installs it)")
    return()
endif()

# hardening=+all adds bind-now (-z now) to Debian 12's defaults, so that the
# relocation table can be read-only. It resolves every symbol Velloran
# imports before main rather than at its first call: about 0.1 ms more at
# start-up, next to some 600 ms to the first frame (docs/performance.md), so
# it stays. The build type keeps choosing optimisation and debug information.
foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
    execute_process(
        COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
                "DEB_CXXFLAGS_MAINT_STRIP=-g -O2" ${VELLORAN_DPKG_BUILDFLAGS} --get ${kind}
        WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
        OUTPUT_VARIABLE value OUTPUT_STRIP_TRAILING_WHITESPACE
        RESULT_VARIABLE failed)
    if(failed)
        message(FATAL_ERROR "dpkg-buildflags --get ${kind} failed")
    endif()
    separate_arguments(VELLORAN_DEB_${kind} UNIX_COMMAND "${value}")
endforeach()

# _FORTIFY_SOURCE needs optimisation, and warns in a Debug build.
add_compile_options(${VELLORAN_DEB_CXXFLAGS} "$<$<NOT:$<CONFIG:Debug>>:${VELLORAN_DEB_CPPFLAGS}>"
    # dpkg-buildflags maps the source folder to "."; the build folder, which
    # may lie inside it, is mapped after it, so that it wins.
    -ffile-prefix-map=${PROJECT_BINARY_DIR}=build)
add_link_options(${VELLORAN_DEB_LDFLAGS})
set(VELLORAN_BUILDFLAGS ON)
