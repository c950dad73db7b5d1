# The date every package carries, read by cpack through the project config
# files (cpackchecks.cmake for the .deb, windows-package-time.cmake.in for the
# zip), with CPACK_VELLORAN_SOURCE_DIR naming the source folder: the time of
# the commit built rather than of the build, so that two builds of one commit
# give the same bytes (SOURCE_DATE_EPOCH). A date given from outside wins.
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
