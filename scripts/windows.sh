#!/usr/bin/env bash
# Builds the Windows VST3 bundle and the engine, processor and host tests with Debian's MinGW-w64 and runs the
# tests under wine without a display. The static libraries JUCE needs on Windows (zlib from Debian's MinGW package,
# libpng, libjpeg-turbo and GoogleTest from Debian's sources) are cross-built once into a cache outside the build
# folder: TANSY_WINDOWS_CACHE, by default /var/cache/tansy-windows where it may write there (so that fresh clones on
# the same machine share it), else .cache/windows in the source tree.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${TANSY_WINDOWS_BUILD_DIR:-$root/build-windows}"
cache="${TANSY_WINDOWS_CACHE:-}"
if [ -z "$cache" ]; then
    if [ -w /var/cache ]; then cache=/var/cache/tansy-windows; else cache="$root/.cache/windows"; fi
fi
prefix="$cache/prefix"
jobs="${TANSY_JOBS:-$(nproc)}"
toolchain="$root/cmake/MinGW64.cmake"

packages=(g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 mingw-w64-x86-64-dev
          libz-mingw-w64-dev wine wine64 googletest dpkg-dev cmake ninja-build)

install_packages()
{
    local missing=() p
    for p in "${packages[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    local sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    export DEBIAN_FRONTEND=noninteractive
    $sudo apt-get update -qq
    $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

# Debian's source packages come through apt: when no deb-src entry exists, one mirroring the main archive (the first
# entry of Debian's sources; the security archive does not serve every source it lists) is added.
enable_sources()
{
    apt-cache showsrc libpng1.6 >/dev/null 2>&1 && return 0
    local sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    awk 'BEGIN { RS = ""; ORS = "\n\n" } NR == 1' /etc/apt/sources.list.d/debian.sources \
        | sed 's/^Types: deb$/Types: deb-src/' \
        | $sudo tee /etc/apt/sources.list.d/tansy-deb-src.sources >/dev/null
    $sudo apt-get update -qq
}

# Unpacks Debian's source of a package into $cache/src/<package> and prints that folder.
unpack_source()
{
    local package="$1" dir="$cache/src/$1"
    if [ ! -d "$dir" ]; then
        rm -rf "$cache/src/tmp-$package" && mkdir -p "$cache/src/tmp-$package"
        (cd "$cache/src/tmp-$package" && apt-get source -qq "$package" >/dev/null 2>&1)
        mv "$(find "$cache/src/tmp-$package" -mindepth 1 -maxdepth 1 -type d | head -n 1)" "$dir"
        rm -rf "$cache/src/tmp-$package"
    fi
    echo "$dir"
}

# A static CMake build of a dependency into the prefix.
cross_build()
{
    local name="$1" source="$2"
    shift 2
    cmake -S "$source" -B "$cache/build/$name" -G Ninja -DCMAKE_BUILD_TYPE=Release \
          -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DTANSY_WINDOWS_PREFIX="$prefix" \
          -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF -Wno-dev "$@" >/dev/null
    cmake --build "$cache/build/$name" --parallel "$jobs" >/dev/null
    cmake --install "$cache/build/$name" >/dev/null
}

build_dependencies()
{
    local stamp="$prefix/.complete"
    [ -f "$stamp" ] && return 0
    echo "== cross-building the dependencies into $prefix"
    rm -rf "$cache/build" "$prefix"
    mkdir -p "$cache/src" "$prefix"

    cross_build googletest /usr/src/googletest -DBUILD_GMOCK=ON -Dgtest_disable_pthreads=OFF

    cross_build libpng "$(unpack_source libpng1.6)" -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF \
        -DPNG_EXECUTABLES=OFF -DZLIB_ROOT=/usr/x86_64-w64-mingw32

    local jpeg
    jpeg="$(unpack_source libjpeg-turbo)"
    cross_build libjpeg "$jpeg" -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_SIMD=OFF -DWITH_TURBOJPEG=OFF \
        -DWITH_JAVA=OFF
    # JUCE includes the library with its internal interface inside a namespace of its own, after windows.h: the
    # internal header is installed, and "boolean" is declared there even when rpcndr.h declared it globally.
    cp "$jpeg/jpegint.h" "$jpeg/jerror.h" "$prefix/include/"
    sed -i 's|^#ifndef __RPCNDR_H__.*|#if 1|' "$prefix/include/jconfig.h"
    touch "$stamp"
}

prepare_wine()
{
    export WINEPREFIX="$cache/wine"
    export WINEDEBUG=-all
    export WINEDLLOVERRIDES="mscoree,mshtml="
    if [ ! -f "$WINEPREFIX/.tansy-ready" ]; then
        echo "== preparing the wine prefix"
        wineboot --init >/dev/null 2>&1 || true
        # No display: the null graphics driver still gives JUCE its message window.
        wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f >/dev/null 2>&1
        wineserver -w
        touch "$WINEPREFIX/.tansy-ready"
    fi
}

install_packages
enable_sources
build_dependencies
prepare_wine

echo "== building for Windows in $build"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
      -DTANSY_WINDOWS_PREFIX="$prefix" -DJUCE_DIR=/usr/lib/x86_64-linux-gnu/cmake/JUCE-7.0.5 >/dev/null
cmake --build "$build" --parallel "$jobs" --target engine_tests plugin_tests plugin_host_tests

# The module inside the bundle imports Windows' own DLLs only and carries its version resource.
module="$build/plugin/TansySamplerPlayer_artefacts/RelWithDebInfo/VST3/Tansy Sampler Player.vst3/Contents/x86_64-win/Tansy Sampler Player.vst3"
foreign="$(x86_64-w64-mingw32-objdump -p "$module" | awk '/DLL Name:/ { print $3 }' | grep -iE '^(lib|msvcp|vcruntime)' || true)"
if [ -n "$foreign" ]; then
    echo "the module needs DLLs that Windows does not ship: $foreign" >&2
    exit 1
fi
if ! x86_64-w64-mingw32-objdump -h "$module" | grep -q '\.rsrc'; then
    echo "the module has no version resource" >&2
    exit 1
fi

export HOME="$(mktemp -d)"
trap 'rm -rf "$HOME"' EXIT
status=0
for test in tests/engine_tests.exe tests/plugin_tests.exe tests/plugin_host_tests.exe; do
    echo "== $test under wine"
    wine "$build/$test" --gtest_brief=1 || status=1
done
wineserver -k || true
exit $status
