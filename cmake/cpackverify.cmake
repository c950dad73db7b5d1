# Run by cpack once a package is written (CPACK_POST_BUILD_SCRIPTS): a .deb
# without Depends would install and then fail to start, so it is removed
# rather than left for someone to install.
foreach(package ${CPACK_PACKAGE_FILES})
    if(NOT package MATCHES "\\.deb$")
        continue()
    endif()
    execute_process(COMMAND dpkg-deb --field "${package}" Depends
        OUTPUT_VARIABLE depends OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE failed)
    if(failed OR NOT depends)
        file(REMOVE "${package}")
        message(FATAL_ERROR "Velloran: ${package} declares no dependencies; removed it.")
    endif()
endforeach()
