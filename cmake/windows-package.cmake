# The Windows download: `cpack -G ZIP` in the build folder writes
# Velloran-<version>-windows-x64.zip with Velloran.scr, LICENSE and a short
# README.txt (Windows line endings) at its top. Built twice from the same
# commit, the zip is the same to the byte: its files carry the commit's time
# (or SOURCE_DATE_EPOCH when that is set) instead of the build's.
configure_file(${PROJECT_SOURCE_DIR}/res/windows/README.txt ${PROJECT_BINARY_DIR}/README.txt
    @ONLY NEWLINE_STYLE CRLF)
install(TARGETS Velloran RUNTIME DESTINATION .)
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_BINARY_DIR}/README.txt DESTINATION .)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME Velloran)
set(CPACK_PACKAGE_VENDOR Velloran)
set(CPACK_PACKAGE_FILE_NAME "Velloran-${PROJECT_VERSION}-windows-x64")
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
set(VELLORAN_SOURCE_DIR ${PROJECT_SOURCE_DIR})
configure_file(${CMAKE_CURRENT_LIST_DIR}/windows-package-time.cmake.in
    ${PROJECT_BINARY_DIR}/windows-package-time.cmake @ONLY)
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_BINARY_DIR}/windows-package-time.cmake)
include(CPack)
