#!/usr/bin/env bash
# Installs the Debian packages Velloran needs, where they are missing.
#   scripts/deps.sh build   what building and running needs
#   scripts/deps.sh package what building needs, plus what packing the .deb needs
#   scripts/deps.sh test    that, plus what the tests drive and inspect
#   scripts/deps.sh windows what cross-building Velloran.scr needs
#   scripts/deps.sh bench   what building needs, plus what bench/ runs
#   scripts/deps.sh wine    Wine and an X server, to run Velloran.scr (bench/displaypower.sh)
#   scripts/deps.sh qt-source what building Qt for Windows from source needs
set -euo pipefail

# libglib2.0-dev: GIO's GSettings, from which velloran-idle reads the
# desktop's own blank delay; libxcb-sync-dev: the X server's idle time, its
# source of idleness on X11.
build=(cmake ninja-build g++ pkg-config qtbase5-dev qtbase5-dev-tools libqt5x11extras5-dev
       libxcb1-dev libxcb-sync-dev xvfb x11-utils imagemagick
       qtwayland5 liblayershellqtinterface-dev layer-shell-qt libglib2.0-dev)
# dpkg-buildflags and dpkg-shlibdeps (dpkg-dev, which runs file) for the .deb.
package=(dpkg-dev file)
# The hosts the package names, run by the tests, the Wayland compositors and
# their tools, Cinnamon's window manager (muffin, which starts only with
# cinnamon-settings-daemon's settings schemas), GNOME's and Cinnamon's
# session schemas (their blank delay, which velloran-idle reads) and
# dbus-monitor, Debian's package checker, mpv, a real player that holds
# the X server's idle time back while it plays, and Xext, whose SECURITY
# client makes an untrusted X client.
test=(libxcb-xfixes0-dev libxext-dev libxau-dev xdotool x11-apps x11-xserver-utils
      tigervnc-standalone-server util-linux xscreensaver
      desktop-file-utils libxml2-utils man-db
      mate-screensaver libglib2.0-bin xsecurelock dbus-daemon lintian
      weston sway wtype grim swayidle xwayland mutter kwin-wayland
      muffin cinnamon-settings-daemon gsettings-desktop-schemas cinnamon-desktop-data dbus-bin
      mpv)
# The tests also cross-build for Windows and run the result under Wine.
windows=(cmake ninja-build xz-utils g++-mingw-w64-x86-64 binutils-mingw-w64-x86-64)
wine=(wine wine64 icoutils unzip)
qtsource=(make perl python3 dpkg-dev xz-utils)
bench=(valgrind linux-perf libxcb-damage0-dev xscreensaver-data xscreensaver-data-extra
       mutter dbus-daemon libglib2.0-bin)

case "${1:-build}" in
    test) wanted=("${build[@]}" "${package[@]}" "${test[@]}" "${windows[@]}" "${wine[@]}") ;;
    package) wanted=("${build[@]}" "${package[@]}") ;;
    windows) wanted=("${windows[@]}") ;;
    bench) wanted=("${build[@]}" "${bench[@]}") ;;
    wine) wanted=("${wine[@]}" xvfb) ;;
    qt-source) wanted=("${qtsource[@]}") ;;
    *) wanted=("${build[@]}") ;;
esac

missing=()
for package in "${wanted[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'ok installed' || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=
[ "$(id -u)" -eq 0 ] || sudo=sudo
echo "Installing: ${missing[*]}"
# Wait for another package manager (an unattended upgrade, another build)
# rather than fail at once.
lock=(-o DPkg::Lock::Timeout=600)
$sudo apt-get "${lock[@]}" update -q
DEBIAN_FRONTEND=noninteractive $sudo apt-get "${lock[@]}" install -y -q --no-install-recommends "${missing[@]}"
