# Installing Velloran the Linux way, and the Debian package built from the
# same rules. Included from the top-level CMakeLists.txt on Linux only:
#   cmake --install build [--prefix DIR]
#   cd build && cpack -G DEB

# The desktop entries name the program without a path: bin/ of /usr and
# /usr/local is on every user's PATH, and so the files stay correct for any
# --prefix chosen at install time.
install(FILES res/linux/velloran.xml
    DESTINATION ${CMAKE_INSTALL_DATADIR}/xscreensaver/config)
# MATE and Xfce list savers from applications/screensavers/.
install(FILES res/linux/velloran-saver.desktop
    DESTINATION ${CMAKE_INSTALL_DATADIR}/applications/screensavers
    RENAME velloran.desktop)
install(FILES res/linux/velloran-settings.desktop
    DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)

# The icon in every size res/iconmaker draws; the largest is res/velloran.png.
foreach(size 256 128 64 48 32 16)
    if(size EQUAL 256)
        set(icon res/velloran.png)
    else()
        set(icon res/hicolor/${size}x${size}/apps/velloran.png)
    endif()
    install(FILES ${icon} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()

# The Qt runtime the tree links, which the copyright file names as dpkg
# knows its packages: their names change between releases (Debian 12's
# libqt5core5a is Debian 13's libqt5core5t64). Off Debian, Qt's usual names.
foreach(module Core Gui Widgets)
    string(TOUPPER ${module} variable)
    string(TOLOWER ${module} name)
    set(VELLORAN_QT_${variable} libqt${VELLORAN_QT_MAJOR}${name}${VELLORAN_QT_MAJOR})
    get_target_property(library ${VELLORAN_QT}::${module} LOCATION)
    execute_process(COMMAND dpkg-query --search ${library}
        OUTPUT_VARIABLE owner RESULT_VARIABLE failed ERROR_QUIET)
    if(NOT failed AND owner MATCHES "^([a-z0-9.+-]+)(:[a-z0-9-]+)?: ")
        set(VELLORAN_QT_${variable} ${CMAKE_MATCH_1})
    endif()
endforeach()
configure_file(res/linux/copyright ${PROJECT_BINARY_DIR}/docs/copyright @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/docs/copyright DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/velloran)

# The idle companion, beside Velloran, which it starts
# from its own folder. Nothing turns it on: a user does, with --enable, in
# the user's own autostart folder.
install(TARGETS velloran-idle RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# The layer-shell module, where LayerShellQt was found (host/CMakeLists.txt):
# a library that Velloran loads on Wayland, not a program.
if(TARGET velloran_layershell)
    install(TARGETS velloran_layershell LIBRARY DESTINATION ${VELLORAN_MODULE_INSTALL_DIR}
        PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
endif()

# Screen-saver hosts that run savers only from folders of their own find
# Velloran through relative links there, made under libexec/ of the prefix
# (under /usr, where the hosts look, for the package): mate-screensaver, and
# the same check in xfce4-screensaver, runs a screensavers/ entry's Exec only
# from xscreensaver's hack folder; xsecurelock runs saver_* modules from its
# helper folder.
set(VELLORAN_HOST_LINKS xscreensaver/Velloran xsecurelock/saver_velloran)
foreach(link ${VELLORAN_HOST_LINKS})
    get_filename_component(folder ${link} DIRECTORY)
    file(RELATIVE_PATH target /prefix/libexec/${folder} /prefix/${CMAKE_INSTALL_BINDIR}/Velloran)
    file(MAKE_DIRECTORY ${PROJECT_BINARY_DIR}/hostlinks/${folder})
    file(CREATE_LINK ${target} ${PROJECT_BINARY_DIR}/hostlinks/${link} SYMBOLIC)
    install(FILES ${PROJECT_BINARY_DIR}/hostlinks/${link} DESTINATION libexec/${folder})
endforeach()

# The manual page and the Debian changelog, compressed as Debian keeps them;
# gzip -n leaves out the name and time, so a rebuild gives the same bytes.
set(VELLORAN_MAINTAINER "The Velloran developers <velloran@example.org>" CACHE STRING
    "Maintainer of the Debian package, as Name <address>")
set(CPACK_PACKAGE_CONTACT ${VELLORAN_MAINTAINER})
# A package for a release after Debian 12 (debianrelease.cmake) says so in an
# entry of its own above the upstream ones, as its version does.
set(VELLORAN_CHANGELOG_SOURCES res/linux/changelog)
if(NOT VELLORAN_PACKAGE_VERSION STREQUAL PROJECT_VERSION)
    list(PREPEND VELLORAN_CHANGELOG_SOURCES res/linux/changelog.release)
endif()
set(changelog "")
foreach(source ${VELLORAN_CHANGELOG_SOURCES})
    file(READ ${source} text)
    string(APPEND changelog "${text}")
    set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
endforeach()
file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/docs/changelog CONTENT "${changelog}" @ONLY)
set(VELLORAN_GZIPPED)
foreach(doc Velloran.1 velloran-idle.1 changelog)
    if(NOT doc STREQUAL "changelog")
        configure_file(res/linux/${doc} ${PROJECT_BINARY_DIR}/docs/${doc} @ONLY)
    endif()
    add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/docs/${doc}.gz
        COMMAND gzip -9nkf ${PROJECT_BINARY_DIR}/docs/${doc}
        DEPENDS ${PROJECT_BINARY_DIR}/docs/${doc}
        VERBATIM)
    list(APPEND VELLORAN_GZIPPED ${PROJECT_BINARY_DIR}/docs/${doc}.gz)
endforeach()
add_custom_target(velloran_docs ALL DEPENDS ${VELLORAN_GZIPPED})
install(FILES ${PROJECT_BINARY_DIR}/docs/Velloran.1.gz ${PROJECT_BINARY_DIR}/docs/velloran-idle.1.gz
    DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_BINARY_DIR}/docs/changelog.gz DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/velloran)

# GCC's version string in .comment tells a user nothing; Debian's own
# packages drop it too.
if(CMAKE_OBJCOPY)
    install(CODE "execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment
        \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/$<TARGET_FILE_NAME:Velloran>\"
        COMMAND_ERROR_IS_FATAL ANY)")
    install(CODE "execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment
        \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/$<TARGET_FILE_NAME:velloran-idle>\"
        COMMAND_ERROR_IS_FATAL ANY)")
    if(TARGET velloran_layershell)
        install(CODE "execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment
            \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${VELLORAN_MODULE_INSTALL_DIR}/$<TARGET_FILE_NAME:velloran_layershell>\"
            COMMAND_ERROR_IS_FATAL ANY)")
    endif()
endif()

# The Debian package: `cpack` alone builds it, under /usr, stripped.
set(CPACK_PACKAGE_NAME velloran)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "screen saver of falling rain")
# In lines of under 80 characters, which Debian's tools show unwrapped.
set(CPACK_PACKAGE_DESCRIPTION [=[
Thin streaks of rain, all leaning slightly to the right, fall down a black
screen, in one colour or in a rainbow that runs from red at the top to
violet at the bottom.

Velloran runs as the saver of xscreensaver, mate-screensaver and
xsecurelock, or on its own from any idle daemon; it does not lock the
screen itself. On GNOME, Cinnamon, KDE Plasma, sway and other Wayland
compositors with an idle protocol, and any X11 desktop, velloran-idle
starts it when the desktop is idle, once the user turns it on. Its
settings dialog (Velloran Settings, in the menu) chooses the colour or the
rainbow and shows the result at once.]=])
set(CPACK_STRIP_FILES ON)

# Software centres (GNOME Software, KDE Discover) list Velloran from its
# AppStream metadata, which tells the package's summary and description in
# their own form: a capitalised summary, a paragraph for each of the
# description's. Its screenshots are docs/*.png, where the project publishes
# them.
set(VELLORAN_HOMEPAGE "https://velloran.example.org/" CACHE STRING
    "Velloran's web page, for software centres")
set(VELLORAN_SCREENSHOTS "${VELLORAN_HOMEPAGE}docs/" CACHE STRING
    "Web folder with docs/velloran.png, velloran-rainbow.png and settings.png, for software centres")
string(SUBSTRING "${CPACK_PACKAGE_DESCRIPTION_SUMMARY}" 0 1 first)
string(SUBSTRING "${CPACK_PACKAGE_DESCRIPTION_SUMMARY}" 1 -1 rest)
string(TOUPPER "${first}" first)
set(VELLORAN_APPSTREAM_SUMMARY "${first}${rest}")
string(REPLACE "&" "&amp;" text "${CPACK_PACKAGE_DESCRIPTION}")
string(REPLACE "<" "&lt;" text "${text}")
string(STRIP "${text}" text)
string(REPLACE "\n\n" "\n    </p>\n    <p>\n" text "${text}")
string(REPLACE "\n" "\n      " text "${text}")
string(REGEX REPLACE "\n      (    </?p>)" "\n\\1" text "${text}")
set(VELLORAN_APPSTREAM_DESCRIPTION "    <p>\n      ${text}\n    </p>")
set(VELLORAN_METAINFO org.velloran.velloran.metainfo.xml)
configure_file(res/linux/${VELLORAN_METAINFO} ${PROJECT_BINARY_DIR}/docs/${VELLORAN_METAINFO} @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/docs/${VELLORAN_METAINFO} DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)

# velloran_0.0.0_amd64.deb on Debian 12, velloran_0.0.0+deb13_amd64.deb on 13.
set(CPACK_DEBIAN_PACKAGE_VERSION ${VELLORAN_PACKAGE_VERSION})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION x11)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# lintian reports one info tag, hardening-no-fortify-functions: the build
# has _FORTIFY_SOURCE (cmake/buildflags.cmake), but the program's only calls
# that it could check, a read() into a fixed buffer and memcpy, are proven
# safe at compile time, so no checked (_chk) form is linked for lintian to see.
# dpkg-shlibdeps (package dpkg-dev) works out the Qt and C++ runtime;
# VELLORAN_EXTRA_DEPENDS adds what the program loads at run time rather than
# links, comma-separated as in Depends.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(VELLORAN_EXTRA_DEPENDS "")
set(CPACK_DEBIAN_PACKAGE_DEPENDS "${VELLORAN_EXTRA_DEPENDS}")
# On Wayland: Qt's Wayland platform, and the overlay layer where the
# compositor offers it, for a build with the layer-shell module (a Qt 5
# build on Debian 13, whose layer-shell-qt is Qt 6's, has none).
if(VELLORAN_QT_MAJOR EQUAL 6)
    set(VELLORAN_RECOMMENDS "qt6-wayland")
else()
    set(VELLORAN_RECOMMENDS "qtwayland5")
endif()
if(TARGET velloran_layershell)
    string(APPEND VELLORAN_RECOMMENDS ", layer-shell-qt")
endif()
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "${VELLORAN_RECOMMENDS}")

# Checks before and after packing, and the package's date (cpackchecks.cmake).
set(CPACK_VELLORAN_BUILDFLAGS ${VELLORAN_BUILDFLAGS})
set(CPACK_VELLORAN_SANITIZE ${VELLORAN_SANITIZE})
set(CPACK_VELLORAN_SOURCE_DIR ${PROJECT_SOURCE_DIR})
set(CPACK_VELLORAN_CHANGELOG ${PROJECT_BINARY_DIR}/docs/changelog)
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/cpackchecks.cmake)
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/cpackverify.cmake)

include(CPack)
