#!/usr/bin/env bash
# Cross-builds Velloran.scr for 64-bit Windows with mingw-w64.
#   scripts/build-windows.sh [-B BUILD_DIR] [--test-host] [QT_PREFIX]
#   scripts/build-windows.sh --find-qt    prints the Qt it would use
# The Qt for Windows is, in this order: QT_PREFIX (the argument or the
# environment variable; a Qt 5.15 built with mingw-w64, the folder holding
# lib/cmake/Qt5), the static Qt that scripts/build-qt-windows.sh built into
# ${XDG_CACHE_HOME:-~/.cache}/velloran/qt5-mingw-static, or the static Qt
# archive in ../shared/toolchains/ (beside the repository), unpacked into the
# build folder. A static Qt gives one self-contained Velloran.scr. The result
# is BUILD_DIR/Velloran.scr, BUILD_DIR being build-windows/ unless given;
# --test-host also builds BUILD_DIR/tests/win32host/saverhost.exe.
set -euo pipefail
cd "$(dirname "$0")/.."

build=build-windows
targets=(Velloran)
qt=${QT_PREFIX:-}
find=
while [ $# -gt 0 ]; do
    case "$1" in
        -B) build="$2"; shift 2 ;;
        --test-host) targets+=(saverhost); shift ;;
        --find-qt) find=1; shift ;;
        -h|--help) sed -n '2,13p' "$0"; exit 0 ;;
        *) qt="$1"; shift ;;
    esac
done

cached=${XDG_CACHE_HOME:-$HOME/.cache}/velloran/qt5-mingw-static
archive=../shared/toolchains/qt5.15.8-mingw64-static.tar.xz
if [ -z "$qt" ] && [ -f "$cached/.complete" ]; then
    qt=$cached
fi
if [ -n "$find" ]; then
    if [ -n "$qt" ]; then
        echo "$qt"
    elif [ -f "$archive" ]; then
        realpath "$archive"
    else
        exit 1
    fi
    exit 0
fi
if [ -z "$qt" ] && [ ! -f "$archive" ]; then
    cat >&2 <<EOF
No Qt for Windows found: QT_PREFIX is not set, there is no
$cached, and no $(realpath -m "$archive").
Build the static Qt from source (Debian's qtbase 5.15.8; about 30 minutes on
2 free cores, with about 1.3 GB of disk while it builds and 120 MB afterwards):

    scripts/build-qt-windows.sh

then run $0 again.
EOF
    exit 1
fi

scripts/deps.sh windows
mkdir -p "$build"
build=$(cd "$build" && pwd)

if [ -z "$qt" ]; then
    # Unpack again only when the archive changed.
    qt="$build/qt5-mingw-static"
    stamp=$(stat -c '%s %Y' "$archive")
    if [ "$(cat "$build/qt5-mingw-static.stamp" 2>/dev/null)" != "$stamp" ]; then
        echo "Unpacking $archive"
        rm -rf "$qt"
        tar -xJf "$archive" -C "$build"
        echo "$stamp" > "$build/qt5-mingw-static.stamp"
    fi
fi
if [ ! -d "$qt/lib/cmake/Qt5" ]; then
    echo "$qt holds no Qt 5 CMake packages (lib/cmake/Qt5)" >&2
    exit 1
fi
qt=$(cd "$qt" && pwd)

# A build folder configured for another Qt starts afresh.
if [ -f "$build/CMakeCache.txt" ] && ! grep -qxF "CMAKE_PREFIX_PATH:UNINITIALIZED=$qt" "$build/CMakeCache.txt"; then
    rm -rf "$build/CMakeCache.txt" "$build/CMakeFiles"
fi
cmake -S . -B "$build" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64.cmake" \
    -DCMAKE_PREFIX_PATH="$qt" \
    -DCMAKE_BUILD_TYPE=Release
cmake --build "$build" --parallel 2 --target "${targets[@]}"
echo "Built $build/Velloran.scr"
