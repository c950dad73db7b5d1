#!/usr/bin/env bash
# Cross-builds Velloran.scr for 64-bit Windows with mingw-w64.
#   scripts/build-windows.sh [-B BUILD_DIR] [--test-host] [QT_PREFIX]
# QT_PREFIX names a Qt 5.15 for Windows built with mingw-w64 (the folder
# holding lib/cmake/Qt5). Without it, the static Qt archive in
# ../shared/toolchains/ (beside the repository) is unpacked into the build
# folder, which gives one self-contained Velloran.scr. The result is
# BUILD_DIR/Velloran.scr, BUILD_DIR being build-windows/ unless given;
# --test-host also builds BUILD_DIR/tests/win32host/saverhost.exe.
set -euo pipefail
cd "$(dirname "$0")/.."

build=build-windows
targets=(Velloran)
qt=
while [ $# -gt 0 ]; do
    case "$1" in
        -B) build="$2"; shift 2 ;;
        --test-host) targets+=(saverhost); shift ;;
        -h|--help) sed -n '2,10p' "$0"; exit 0 ;;
        *) qt="$1"; shift ;;
    esac
done

scripts/deps.sh windows
mkdir -p "$build"
build=$(cd "$build" && pwd)

if [ -z "$qt" ]; then
    archive=../shared/toolchains/qt5.15.8-mingw64-static.tar.xz
    if [ ! -f "$archive" ]; then
        echo "No Qt for Windows: $archive is missing; name a Qt prefix: $0 QT_PREFIX" >&2
        exit 1
    fi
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
