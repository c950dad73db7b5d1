# The Debian release this tree is built on, read once from /etc/os-release
# at configure time: the package depends on that release's libraries
# (dpkg-shlibdeps), so its version says which release it is for. Included
# from the top-level CMakeLists.txt on Linux, before the tests, which check
# the package's version and file name.
#
#   VELLORAN_DEBIAN_RELEASE   "13" on Debian 13, empty off Debian
#   VELLORAN_DEBIAN_CODENAME  "trixie", the changelog's distribution
#   VELLORAN_PACKAGE_VERSION  PROJECT_VERSION, with "+deb13" on Debian 13
#
# Debian 12's package keeps the plain version it has always had; each later
# release adds +debN, as Debian's own builds of one source for several stable
# releases do. The suffix sorts after the plain version, so that the Debian 13
# package replaces the Debian 12 one on an upgraded system. Other
# distributions, derivatives included, get the plain version.
set(VELLORAN_DEBIAN_RELEASE "")
set(VELLORAN_DEBIAN_CODENAME "")
if(EXISTS /etc/os-release)
    file(STRINGS /etc/os-release os_release REGEX "^(ID|VERSION_ID|VERSION_CODENAME)=")
    set(os_id "")
    foreach(line ${os_release})
        string(REGEX REPLACE "^([A-Z_]+)=\"?([^\"]*)\"?$" "\\1;\\2" field "${line}")
        list(GET field 0 key)
        list(LENGTH field count)
        set(value "")
        if(count GREATER 1)
            list(GET field 1 value)
        endif()
        set(os_${key} "${value}")
    endforeach()
    if(os_ID STREQUAL "debian" AND os_VERSION_ID MATCHES "^[0-9]+$")
        set(VELLORAN_DEBIAN_RELEASE ${os_VERSION_ID})
        if(os_VERSION_CODENAME)
            set(VELLORAN_DEBIAN_CODENAME ${os_VERSION_CODENAME})
        endif()
    endif()
endif()

set(VELLORAN_PACKAGE_VERSION ${PROJECT_VERSION})
if(VELLORAN_DEBIAN_RELEASE GREATER 12)
    string(APPEND VELLORAN_PACKAGE_VERSION "+deb${VELLORAN_DEBIAN_RELEASE}")
endif()
message(STATUS "Debian package: velloran ${VELLORAN_PACKAGE_VERSION}")
