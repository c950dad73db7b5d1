# The date every package carries, read by cpack through the project config
# files (cpackchecks.cmake for the .deb, windows-package-time.cmake.in for the
# zip), with CPACK_VELLORAN_SOURCE_DIR naming the source folder: the time of
# the commit built rather than of the build, so that two builds of one commit
# give the same bytes (SOURCE_DATE_EPOCH). A date given from outside wins.
# Where git or the checkout is missing (a machine without git, sources
# unpacked from an archive), the date of the newest changelog entry stands
# in, as dpkg-buildpackage dates Debian's own packages: the package's
# changelog (CPACK_VELLORAN_CHANGELOG), else the upstream one.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
    # safe.directory: root may pack a checkout that another user owns.
    execute_process(COMMAND git -c "safe.directory=${CPACK_VELLORAN_SOURCE_DIR}"
            -C "${CPACK_VELLORAN_SOURCE_DIR}" log -1 --format=%ct
        OUTPUT_VARIABLE commit_time OUTPUT_STRIP_TRAILING_WHITESPACE
        RESULT_VARIABLE failed ERROR_QUIET)
    if(failed OR NOT commit_time MATCHES "^[0-9]+$")
        set(commit_time "")
        set(changelog "${CPACK_VELLORAN_CHANGELOG}")
        if(NOT EXISTS "${changelog}")
            set(changelog "${CPACK_VELLORAN_SOURCE_DIR}/res/linux/changelog")
        endif()
        # " -- Name <address>  Sun, 03 Jan 2027 15:00:00 +0000", newest first.
        set(trailers "")
        if(EXISTS "${changelog}")
            file(STRINGS "${changelog}" trailers REGEX "^ -- .*  [A-Z][a-z][a-z], ")
        endif()
        if(trailers)
            list(GET trailers 0 trailer)
            string(REGEX REPLACE "^ -- .*  " "" entry_date "${trailer}")
            execute_process(COMMAND date -u -d "${entry_date}" +%s
                OUTPUT_VARIABLE commit_time OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
        endif()
    endif()
    if(NOT commit_time MATCHES "^[0-9]+$")
        message(WARNING "Velloran: no git commit nor changelog entry to date the package by, nor "
            "SOURCE_DATE_EPOCH: it carries today's date and will not be reproducible.")
    else()
        set(ENV{SOURCE_DATE_EPOCH} ${commit_time})
    endif()
endif()
