# Finishes a linked Velloran.scr (cmake -P, from windows-dllsearch.cmake):
#   -DSCR=<file> -DOBJDUMP=<objdump> -DKNOWN_DLLS=<list>
# 1. Each "qt_prfxpath=" string of a static Qt (the folder Qt was built in)
#    becomes "qt_prfxpath=." padded with zeros, the same for every builder.
# 2. The .scr may import, the usual way, only DLLs of KNOWN_DLLS; any other
#    must be delay-loaded. Otherwise the .scr is removed and the build fails.

# COMMAND_ERROR_IS_FATAL below needs 3.19.
cmake_minimum_required(VERSION 3.19)

# Offsets are found in the hex text, two digits a byte.
file(READ "${SCR}" hex HEX)
set(tag "71745f70726678706174683d")
string(LENGTH "${tag}" taglength)
set(from 0)
while(TRUE)
    string(SUBSTRING "${hex}" ${from} -1 rest)
    string(FIND "${rest}" "${tag}" at)
    if(at EQUAL -1)
        break()
    endif()
    math(EXPR at "${from} + ${at}")
    math(EXPR odd "${at} % 2")
    if(odd)
        math(EXPR from "${at} + 1")
        continue()
    endif()
    math(EXPR start "${at} + ${taglength}")
    # The path runs to its terminating zero byte.
    set(end ${start})
    while(TRUE)
        string(SUBSTRING "${hex}" ${end} 2 byte)
        if(byte STREQUAL "00" OR byte STREQUAL "")
            break()
        endif()
        math(EXPR end "${end} + 2")
    endwhile()
    math(EXPR offset "${start} / 2")
    math(EXPR length "(${end} - ${start}) / 2")
    if(length GREATER 0)
        file(WRITE "${SCR}.dot" ".")
        execute_process(COMMAND dd if=/dev/zero "of=${SCR}" bs=1 seek=${offset} count=${length} conv=notrunc
            ERROR_QUIET COMMAND_ERROR_IS_FATAL ANY)
        execute_process(COMMAND dd "if=${SCR}.dot" "of=${SCR}" bs=1 seek=${offset} conv=notrunc
            ERROR_QUIET COMMAND_ERROR_IS_FATAL ANY)
        file(REMOVE "${SCR}.dot")
    endif()
    set(from ${end})
endwhile()

execute_process(COMMAND "${OBJDUMP}" -p "${SCR}" OUTPUT_VARIABLE headers RESULT_VARIABLE failed)
if(failed)
    file(REMOVE "${SCR}")
    message(FATAL_ERROR "${OBJDUMP} cannot read ${SCR}")
endif()
string(REGEX MATCHALL "DLL Name: [^\n]+" imports "${headers}")
set(unsafe)
foreach(import IN LISTS imports)
    string(REGEX REPLACE "^DLL Name: (.+)\\.[dD][lL][lL]$" "\\1" name "${import}")
    string(TOLOWER "${name}" lower)
    if(NOT lower IN_LIST KNOWN_DLLS)
        list(APPEND unsafe "${import}")
    endif()
endforeach()
if(unsafe)
    file(REMOVE "${SCR}")
    list(TRANSFORM unsafe REPLACE "^DLL Name: " "")
    list(JOIN unsafe ", " names)
    message(FATAL_ERROR "${SCR} imports ${names}, not KnownDLLs: Windows would look for them beside the .scr first. "
        "Add them to VELLORAN_DELAYLOAD in cmake/windows-dllsearch.cmake.")
endif()
