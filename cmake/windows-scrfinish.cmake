# Finishes a linked Velloran.scr (cmake -P, from windows-dllsearch.cmake):
#   -DSCR=<file> -DOBJDUMP=<objdump> -DKNOWN_DLLS=<list>
# 1. Each "qt_prfxpath=" string of a static Qt (the folder Qt was built in)
#    becomes "qt_prfxpath=." padded with zeros, the same for every builder.
# 2. The .idata section is made writable again (see below).
# 3. The .scr may import, the usual way, only DLLs of KNOWN_DLLS; any other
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

# The delay-import libraries dlltool makes keep their import address slots
# in .idata, where the delay-load helper of mingw-w64 writes each resolved
# function on its first call. GNU ld 2.44 (Debian 13) marks .idata read-only,
# and that first write faults; older ld left it writable. Set its
# IMAGE_SCN_MEM_WRITE flag in the section table, as older ld did.
# le32(OFFSET VAR) reads the little-endian 32-bit number at a byte offset.
function(le32 offset var)
    set(value 0)
    foreach(byte 3 2 1 0)
        math(EXPR at "(${offset} + ${byte}) * 2")
        string(SUBSTRING "${hex}" ${at} 2 digits)
        math(EXPR value "${value} * 256 + 0x${digits}")
    endforeach()
    set(${var} ${value} PARENT_SCOPE)
endfunction()
le32(60 pe)
le32("${pe} + 4" coff)
math(EXPR sections "(${coff} >> 16) & 0xffff")
le32("${pe} + 20" optional)
math(EXPR optional "${optional} & 0xffff")
math(EXPR table "${pe} + 24 + ${optional}")
set(idata)
foreach(index RANGE 1 ${sections})
    math(EXPR entry "${table} + (${index} - 1) * 40")
    math(EXPR at "${entry} * 2")
    string(SUBSTRING "${hex}" ${at} 16 name)
    if(name STREQUAL "2e69646174610000")
        set(idata ${entry})
    endif()
endforeach()
if(idata)
    # The flag is the top bit of the last byte of the section's flags.
    math(EXPR last "${idata} + 39")
    math(EXPR at "${last} * 2")
    string(SUBSTRING "${hex}" ${at} 2 digits)
    math(EXPR byte "0x${digits}")
    math(EXPR writable "${byte} | 0x80")
    if(NOT writable EQUAL byte)
        # printf takes a byte in octal.
        math(EXPR octal "${writable} / 64 * 100 + ${writable} / 8 % 8 * 10 + ${writable} % 8")
        execute_process(COMMAND sh -c "printf '\\${octal}' | dd \"of=$1\" bs=1 seek=$2 conv=notrunc" sh "${SCR}" ${last}
            ERROR_QUIET COMMAND_ERROR_IS_FATAL ANY)
    endif()
endif()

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
