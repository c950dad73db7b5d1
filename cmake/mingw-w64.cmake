# Cross-compiles for 64-bit Windows with Debian's mingw-w64, in the -posix
# thread variant that the Qt for Windows builds use. Name the Qt prefix with
# -DCMAKE_PREFIX_PATH=<prefix>; it joins the find root below.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(VELLORAN_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${VELLORAN_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VELLORAN_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${VELLORAN_MINGW_TRIPLE}-windres)

# Packages are searched only under the root, so the Qt prefix must be part of
# it: a prefix path outside the root would not be searched at all.
set(CMAKE_FIND_ROOT_PATH /usr/${VELLORAN_MINGW_TRIPLE} ${CMAKE_PREFIX_PATH})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
