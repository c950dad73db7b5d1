# Which Qt the tree builds against: VELLORAN_QT_MAJOR, 5 (Qt 5.15) or 6
# (Qt 6.4 or later), chosen once at configure time. Everything else names
# Qt through what this file sets:
#   VELLORAN_QT          Qt5 or Qt6, for find_package(${VELLORAN_QT} ...) and
#                        targets such as ${VELLORAN_QT}::Widgets;
#   VELLORAN_QT_VERSION  the lowest version of that major the tree builds with;
#   VELLORAN_LAYERSHELLQT_MAJOR  the Qt major that the installed layer-shell-qt
#                        was built for, or empty where there is none.
#
# Unless asked for, the major is:
#   1. the one of the installed layer-shell-qt (the overlay on Wayland), so
#      that a build gets its overlay where the system has one: Debian 12's
#      layer-shell-qt 5 gives Qt 5 even beside Debian 12's Qt 6.4 packages,
#      Debian 13's layer-shell-qt 6 gives Qt 6;
#   2. else Qt 5.15 where it is found;
#   3. else Qt 6.
# Windows builds take the same rule; they have no layer-shell-qt, and the
# static Qt of ../shared/toolchains is a Qt 5.15.

# layer-shell-qt's config loads its own Qt's config: in a build of the other
# major that stops inside Qt's config ("Some (but not all) targets in this
# export set were already defined"), QUIET or not. So its major is read from
# its files without loading them: the Qt it depends on, or else its own
# version (Plasma's: 5.x is built on Qt 5, 6.x on Qt 6).
set(VELLORAN_LAYERSHELLQT_MAJOR "")
if(UNIX AND NOT APPLE AND NOT WIN32)
    set(velloran_layershell_hints)
    if(LayerShellQt_DIR)
        list(APPEND velloran_layershell_hints "${LayerShellQt_DIR}")
    endif()
    find_path(VELLORAN_LAYERSHELLQT_CONFIG_DIR LayerShellQtConfig.cmake
              HINTS ${velloran_layershell_hints}
              PATH_SUFFIXES lib/${CMAKE_LIBRARY_ARCHITECTURE}/cmake/LayerShellQt
                            lib/cmake/LayerShellQt lib64/cmake/LayerShellQt share/cmake/LayerShellQt
              NO_CACHE)
    if(VELLORAN_LAYERSHELLQT_CONFIG_DIR)
        file(READ "${VELLORAN_LAYERSHELLQT_CONFIG_DIR}/LayerShellQtConfig.cmake" velloran_layershell_config)
        if(velloran_layershell_config MATCHES "find_dependency\\([ \t\n]*Qt([56])")
            set(VELLORAN_LAYERSHELLQT_MAJOR ${CMAKE_MATCH_1})
        elseif(EXISTS "${VELLORAN_LAYERSHELLQT_CONFIG_DIR}/LayerShellQtConfigVersion.cmake")
            file(STRINGS "${VELLORAN_LAYERSHELLQT_CONFIG_DIR}/LayerShellQtConfigVersion.cmake"
                 velloran_layershell_version REGEX "set\\(PACKAGE_VERSION \"[56]\\.")
            if(velloran_layershell_version MATCHES "\"([56])\\.")
                set(VELLORAN_LAYERSHELLQT_MAJOR ${CMAKE_MATCH_1})
            endif()
        endif()
    endif()
endif()

if(NOT DEFINED VELLORAN_QT_MAJOR)
    if(VELLORAN_LAYERSHELLQT_MAJOR)
        set(velloran_qt_default ${VELLORAN_LAYERSHELLQT_MAJOR})
    else()
        find_package(Qt5 5.15 QUIET COMPONENTS Core)
        if(Qt5_FOUND)
            set(velloran_qt_default 5)
        else()
            set(velloran_qt_default 6)
        endif()
    endif()
    set(VELLORAN_QT_MAJOR ${velloran_qt_default} CACHE STRING
        "Qt major to build against, 5 or 6 (by default the one of the installed layer-shell-qt, else 5, else 6)")
endif()
set_property(CACHE VELLORAN_QT_MAJOR PROPERTY STRINGS 5 6)

if(VELLORAN_QT_MAJOR STREQUAL "5")
    set(VELLORAN_QT_VERSION 5.15)
elseif(VELLORAN_QT_MAJOR STREQUAL "6")
    set(VELLORAN_QT_VERSION 6.4)
else()
    message(FATAL_ERROR "VELLORAN_QT_MAJOR is ${VELLORAN_QT_MAJOR}: it must be 5 or 6")
endif()
set(VELLORAN_QT Qt${VELLORAN_QT_MAJOR})
message(STATUS "Building against Qt ${VELLORAN_QT_MAJOR} (VELLORAN_QT_MAJOR)")
