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

install(FILES res/linux/copyright DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/velloran)

# The Debian package: `cpack` alone builds it, under /usr, stripped.
set(CPACK_PACKAGE_NAME velloran)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "screen saver of falling rain")
set(CPACK_PACKAGE_DESCRIPTION "Thin streaks of rain, all leaning slightly to the right, \
fall down a black screen, in one colour or in a rainbow from red at the top to violet at the \
bottom. Velloran runs under xscreensaver, xsecurelock, MATE and Xfce, or from any idle daemon; \
its settings dialog chooses the colour.")
set(CPACK_PACKAGE_CONTACT "The Velloran developers" CACHE STRING
    "Maintainer of the Debian package, as Name <address>")
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION x11)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# dpkg-shlibdeps (package dpkg-dev) works out the Qt and C++ runtime.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# On Wayland: Qt's Wayland platform, and the overlay layer where the
# compositor offers it.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qtwayland5, layer-shell-qt")

include(CPack)
