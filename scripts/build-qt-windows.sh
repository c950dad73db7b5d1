#!/usr/bin/env bash
# Builds the static Qt 5.15 for 64-bit Windows that Velloran.scr links
# against, cross-compiled from source with Debian's mingw-w64 compilers.
#   scripts/build-qt-windows.sh [--keep] [QTBASE_ARCHIVE]
# Without an argument, Debian's own qtbase-opensource-src is fetched with
# apt-get source, through a private source list: the machine's apt sources
# are left as they are. QTBASE_ARCHIVE names a qtbase-everywhere 5.15 source
# archive (.tar.xz) to build instead.
# The result goes to ${XDG_CACHE_HOME:-~/.cache}/velloran/qt5-mingw-static,
# where scripts/build-windows.sh looks for it. It takes about 30 minutes on
# 2 free cores and about 1.3 GB of disk while building (120 MB afterwards;
# --keep leaves the sources and the build folder in place).
# JOBS sets make's parallel jobs (2 unless set).
set -euo pipefail
cd "$(dirname "$0")/.."

debian_version=5.15.8+dfsg-11+deb12u3
cache=${XDG_CACHE_HOME:-$HOME/.cache}/velloran
prefix=$cache/qt5-mingw-static
work=$cache/qt-windows-build
keep=
archive=
while [ $# -gt 0 ]; do
    case "$1" in
        --keep) keep=1; shift ;;
        -h|--help) sed -n '2,14p' "$0"; exit 0 ;;
        *) archive=$(realpath "$1"); shift ;;
    esac
done

scripts/deps.sh windows
# dpkg-source unpacks and patches Debian's source; perl and python run Qt's configure.
scripts/deps.sh qt-source

rm -rf "$work"
mkdir -p "$work/src"
started=$(date +%s)

if [ -n "$archive" ]; then
    echo "Unpacking $archive"
    tar -xf "$archive" -C "$work/src"
else
    # A source list of our own, so apt-get source needs no deb-src line in
    # the machine's sources and leaves its package lists untouched.
    apt=$work/apt
    mkdir -p "$apt/sources.list.d" "$apt/lists/partial" "$apt/cache/archives/partial"
    cat > "$apt/sources.list" <<EOF
deb-src http://deb.debian.org/debian bookworm main
deb-src http://deb.debian.org/debian-security bookworm-security main
EOF
    aptopts=(-o "Dir::Etc::SourceList=$apt/sources.list"
             -o "Dir::Etc::SourceParts=$apt/sources.list.d"
             -o "Dir::State::Lists=$apt/lists"
             -o "Dir::Cache=$apt/cache"
             -o "APT::Sandbox::User=$(id -un)")
    apt-get "${aptopts[@]}" update -q
    available=$(apt-cache "${aptopts[@]}" showsrc qtbase-opensource-src | sed -n 's/^Version: //p')
    if ! grep -qxF "$debian_version" <<<"$available"; then
        echo "qtbase-opensource-src $debian_version is not offered; offered: $(echo $available)" >&2
        exit 1
    fi
    (cd "$work/src" && apt-get "${aptopts[@]}" source -q "qtbase-opensource-src=$debian_version")
fi

configure=$(find "$work/src" -mindepth 2 -maxdepth 2 -name configure -type f | head -n 1)
if [ -z "$configure" ]; then
    echo "No Qt configure script found in the unpacked source" >&2
    exit 1
fi
src=$(dirname "$configure")
echo "Building Qt from $src"

# Qt's win32-g++ mkspec calls the compilers by their plain names; the -posix
# variants are the ones with std::thread, which Qt needs. The source file
# names Qt keeps in its messages then start at /qt-windows-build rather than
# in this builder's home, so that every builder's Velloran.scr is the same.
mkdir -p "$work/toolbin"
for tool in gcc g++; do
    printf '#!/bin/sh\nexec %q %q "$@"\n' "/usr/bin/x86_64-w64-mingw32-$tool-posix" \
        "-ffile-prefix-map=$work=/qt-windows-build" > "$work/toolbin/x86_64-w64-mingw32-$tool"
    chmod +x "$work/toolbin/x86_64-w64-mingw32-$tool"
done
export PATH=$work/toolbin:$PATH

rm -rf "$prefix"
mkdir -p "$work/build"
cd "$work/build"
# Only what a widgets program needs. Debian's repack drops the wintab
# headers, hence no tablet events.
"$src/configure" -platform linux-g++ \
    -xplatform win32-g++ -device-option CROSS_COMPILE=x86_64-w64-mingw32- \
    -opensource -confirm-license -release -static -static-runtime -strip \
    -prefix "$prefix" \
    -nomake examples -nomake tests -no-compile-examples \
    -no-opengl -no-dbus -no-direct2d -no-icu -no-openssl -no-libjpeg \
    -qt-zlib -qt-pcre -qt-libpng -qt-freetype -qt-harfbuzz \
    -no-feature-network -no-feature-sql -no-feature-xml -no-feature-concurrent \
    -no-feature-printer -no-feature-tabletevent -no-feature-testlib \
    -silent
make -j"${JOBS:-2}"
make install
# scripts/build-windows.sh takes the cache only with this mark: a build
# stopped half-way through installing leaves none.
touch "$prefix/.complete"
cd /
[ -n "$keep" ] || rm -rf "$work"

echo "Built Qt for Windows in $prefix in $(( ($(date +%s) - started) / 60 )) minutes"
