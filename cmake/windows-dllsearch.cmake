# Velloran.scr runs only its own code and Windows' own DLLs, whatever folder
# it lies in.
#
# Windows looks for an imported DLL that is not one of its KnownDLLs in the
# program's folder first. Every such import is therefore delay-loaded, and
# the entry point in host/dllsearch_win.cpp restricts the search to the
# system folder before the C runtime starts. GNU ld has no switch for delay
# loading: each import library below is replaced, in the link interfaces of
# the imported (Qt) targets, by a delay-import library made from it with
# dlltool. After the link, windows-scrfinish.cmake removes the .scr and fails
# the build if it still imports a DLL outside VELLORAN_KNOWN_DLLS the usual
# way, so that a new import cannot slip past.
#
# Qt's prefix, compiled into a static Qt as a padded "qt_prfxpath=" string,
# names the folder Qt was built in: the same step overwrites it with ".",
# and an embedded qt.conf puts the prefix in the program's folder.

# Against a shared Qt, Qt's DLLs and the mingw runtime lie beside the .scr by
# design and import what they need themselves, before any of Velloran's code
# runs: none of this applies there.
get_target_property(VELLORAN_QT_CORE_TYPE ${VELLORAN_QT}::Core TYPE)
if(NOT VELLORAN_QT_CORE_TYPE STREQUAL "STATIC_LIBRARY")
    message(STATUS "Qt is shared: Velloran.scr loads DLLs from its own folder")
    return()
endif()

include(${CMAKE_CURRENT_LIST_DIR}/windows-dlls.cmake)

target_sources(Velloran PRIVATE ${PROJECT_SOURCE_DIR}/res/windows/qtconf.qrc)
set_target_properties(Velloran PROPERTIES AUTORCC ON
    # Format 1 stores no file times, which would differ between checkouts;
    # uncompressed, the built-in qt.conf can be read in the .scr.
    AUTORCC_OPTIONS "--format-version;1;--no-compress")

if(MINGW)
    target_link_options(Velloran PRIVATE -Wl,--entry=velloranEntry)
elseif(MSVC)
    target_link_options(Velloran PRIVATE /ENTRY:velloranEntry)
    foreach(name IN LISTS VELLORAN_DELAYLOAD)
        set(dll ${name}.dll)
        if(name STREQUAL "winspool")
            set(dll winspool.drv)
        endif()
        target_link_options(Velloran PRIVATE /DELAYLOAD:${dll})
    endforeach()
    target_link_libraries(Velloran PRIVATE delayimp)
endif()

if(MINGW)
    string(REGEX REPLACE "objdump$" "dlltool" VELLORAN_DLLTOOL "${CMAKE_OBJDUMP}")
    set(delaydir ${PROJECT_BINARY_DIR}/delayload)
    file(MAKE_DIRECTORY ${delaydir})
    foreach(name IN LISTS VELLORAN_DELAYLOAD)
        find_library(VELLORAN_IMPLIB_${name} NAMES lib${name}.a REQUIRED)
        set(implib ${VELLORAN_IMPLIB_${name}})
        execute_process(COMMAND ${VELLORAN_DLLTOOL} --identify ${implib}
            OUTPUT_VARIABLE dll OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
        execute_process(COMMAND ${CMAKE_NM} ${implib} OUTPUT_VARIABLE symbols COMMAND_ERROR_IS_FATAL ANY)
        string(REGEX MATCHALL " I __imp_[^\n]+" imports "${symbols}")
        list(TRANSFORM imports REPLACE " I __imp_" "")
        list(REMOVE_DUPLICATES imports)
        list(SORT imports)
        list(JOIN imports "\n" exports)
        file(WRITE ${delaydir}/${name}.def "LIBRARY ${dll}\nEXPORTS\n${exports}\n")
        execute_process(COMMAND ${VELLORAN_DLLTOOL} --input-def ${name}.def --dllname ${dll}
                --output-delaylib lib${name}.a --temp-prefix velloran_${name}
            WORKING_DIRECTORY ${delaydir} COMMAND_ERROR_IS_FATAL ANY)
    endforeach()
    # Qt's packages name the import libraries by their full paths.
    get_directory_property(imported DIRECTORY ${PROJECT_SOURCE_DIR} IMPORTED_TARGETS)
    foreach(target IN LISTS imported)
        get_target_property(libraries ${target} INTERFACE_LINK_LIBRARIES)
        if(NOT libraries)
            continue()
        endif()
        foreach(name IN LISTS VELLORAN_DELAYLOAD)
            list(TRANSFORM libraries REPLACE "[^;<>:]*/lib${name}\\.a" "${delaydir}/lib${name}.a")
            list(TRANSFORM libraries REPLACE "^-l${name}$" "${delaydir}/lib${name}.a")
        endforeach()
        set_target_properties(${target} PROPERTIES INTERFACE_LINK_LIBRARIES "${libraries}")
    endforeach()

    add_custom_command(TARGET Velloran POST_BUILD
        COMMAND ${CMAKE_COMMAND} -DSCR=$<TARGET_FILE:Velloran> -DOBJDUMP=${CMAKE_OBJDUMP}
            "-DKNOWN_DLLS=${VELLORAN_KNOWN_DLLS}"
            -P ${PROJECT_SOURCE_DIR}/cmake/windows-scrfinish.cmake
        VERBATIM)
endif()
