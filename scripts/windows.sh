#!/usr/bin/env bash
# Builds the Windows VST3 bundle and the engine, processor and host tests with Debian's MinGW-w64 and runs the
# tests under wine without a display. The static libraries JUCE needs on Windows (zlib from Debian's MinGW package,
# libpng, libjpeg-turbo and GoogleTest from Debian's sources) are cross-built once into a cache outside the build
# folder: TANSY_WINDOWS_CACHE, by default /var/cache/tansy-windows where it may write there (so that fresh clones on
# the same machine share it), else .cache/windows in the source tree. One run at a time builds them, under a lock
# in the cache; every other run waits for it and then uses them.
#
# Each run has a wine prefix, HOME and test reports of its own in a temporary folder, removed at the end: runs beside
# each other (two clones, CI beside a developer) never stop each other's programs. A test program has passed only
# when it exits with 0 and its own GoogleTest report says that every test ran and passed.
#
#   scripts/windows.sh              the whole run (TANSY_WINDOWS_BUILD_DIR: the build folder; TANSY_JOBS: jobs)
#   scripts/windows.sh --self-test  only the checks of the module and of the reports, on fixtures of their own
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${TANSY_WINDOWS_BUILD_DIR:-$root/build-windows}"
cache="${TANSY_WINDOWS_CACHE:-}"
if [ -z "$cache" ]; then
    if [ -w /var/cache ]; then cache=/var/cache/tansy-windows; else cache="$root/.cache/windows"; fi
fi
jobs="${TANSY_JOBS:-$(nproc)}"
test_timeout="${TANSY_WINDOWS_TEST_TIMEOUT:-1200}"
toolchain="$root/cmake/MinGW64.cmake"
checks="$root/scripts/windows_checks.py"
company="Tansysoft"
product="Tansy Sampler Player"

packages=(g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 mingw-w64-x86-64-dev
          libz-mingw-w64-dev wine wine64 googletest dpkg-dev cmake ninja-build python3)

as_root()
{
    if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

# Runs a command holding an exclusive lock on a file (flock waits for the holder; the lock dies with its process).
# The file is opened for reading, so that a lock file another user made serves as well.
locked()
{
    local lock="$1"
    shift
    [ -e "$lock" ] || : >>"$lock"
    (flock 9 && "$@") 9<"$lock"
}

# apt's own locks are waited for; runs of this script with different caches take turns on a lock of the machine.
apt_lock="/run/lock/tansy-windows-apt.lock"
[ -w /run/lock ] || apt_lock="$cache/apt.lock"
apt_get()
{
    as_root env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 "$@"
}

install_packages()
{
    local missing=() p
    for p in "${packages[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    apt_get update -qq
    apt_get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

# Debian's source packages come through apt: when no deb-src entry exists, one mirroring the main archive (the first
# entry of Debian's sources; the security archive does not serve every source it lists) is added.
enable_sources()
{
    apt-cache showsrc libpng1.6 >/dev/null 2>&1 && return 0
    awk 'BEGIN { RS = ""; ORS = "\n\n" } NR == 1' /etc/apt/sources.list.d/debian.sources \
        | sed 's/^Types: deb$/Types: deb-src/' \
        | as_root tee /etc/apt/sources.list.d/tansy-deb-src.sources >/dev/null
    apt_get update -qq
}

# Unpacks Debian's source of a package into $cache/src/<package> and prints that folder.
unpack_source()
{
    local package="$1" dir="$cache/src/$1"
    if [ ! -d "$dir" ]; then
        rm -rf "$dir.unpacking" && mkdir -p "$dir.unpacking"
        (cd "$dir.unpacking" && apt-get source -qq "$package" >/dev/null 2>&1)
        mv "$(find "$dir.unpacking" -mindepth 1 -maxdepth 1 -type d | head -n 1)" "$dir"
        rm -rf "$dir.unpacking"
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

# Called under the cache's lock: builds the prefix unless a finished one is there. An unfinished one (from a run
# that was stopped) is built anew.
build_dependencies()
{
    [ -f "$prefix/.complete" ] && return 0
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
    rm -rf "$cache/build"
    touch "$prefix/.complete"
}

# The prefix's folder is named after the recipe above, so that a changed recipe builds a new prefix instead of
# replacing one that another run may be using.
recipe="$(declare -f cross_build build_dependencies unpack_source | sha1sum | cut -c1-12)"
prefix="$cache/prefix-$recipe"

prepare_wine()
{
    export WINEPREFIX="$work/wine"
    export WINEDEBUG=-all
    export WINEDLLOVERRIDES="mscoree,mshtml="
    echo "== preparing this run's wine prefix"
    wineboot --init >/dev/null 2>&1 || true
    # No display: the null graphics driver still gives JUCE its message window.
    wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f >/dev/null 2>&1
    wineserver -w
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
        echo "wine could not prepare a prefix in $WINEPREFIX" >&2
        exit 1
    fi
}

# This run's temporary folder goes, and with it the wine prefix, after the prefix's own wine server (only that one)
# has stopped its programs.
finish()
{
    if [ -d "$work/wine" ]; then
        WINEPREFIX="$work/wine" wineserver -k >/dev/null 2>&1 || true
        WINEPREFIX="$work/wine" wineserver -w >/dev/null 2>&1 || true
    fi
    rm -rf "$work"
}

build_for_windows()
{
    echo "== building for Windows in $build"
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
          -DTANSY_WINDOWS_PREFIX="$prefix" -DJUCE_DIR=/usr/lib/x86_64-linux-gnu/cmake/JUCE-7.0.5 >/dev/null
    cmake --build "$build" --parallel "$jobs" --target engine_tests plugin_tests plugin_host_tests
}

# The bundle's module: Windows' own DLLs only, the project's name, maker and version in its version resource, and
# no debug information (that is in the file beside the bundle).
check_module()
{
    local vst3="$build/plugin/TansySamplerPlayer_artefacts/RelWithDebInfo/VST3"
    local module="$vst3/Tansy Sampler Player.vst3/Contents/x86_64-win/Tansy Sampler Player.vst3"
    local version
    version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")"
    echo "== checking the module ($(du -h "$module" | cut -f1))"
    python3 "$checks" imports "$module"
    python3 "$checks" version "$module" "$company" "$product" "$version"
    local sections
    sections="$(x86_64-w64-mingw32-objdump -h "$module")"
    if grep -q ' \.debug_' <<<"$sections" || ! grep -q ' \.gnu_debuglink' <<<"$sections" \
            || [ ! -s "$vst3/Tansy Sampler Player.debug" ]; then
        echo "the module is not stripped, or its debug information is not beside the bundle" >&2
        return 1
    fi
}

run_tests()
{
    local status=0 test report reports=() setting
    mkdir -p "$work/results"
    # GoogleTest's settings from the environment (a filter, shards) would run fewer tests than the programs have.
    for setting in $(compgen -e GTEST_ || true); do unset "$setting"; done
    for test in engine_tests plugin_tests plugin_host_tests; do
        report="$work/results/$test.xml"
        reports+=("$report")
        echo "== $test under wine"
        local code=0
        timeout --kill-after=30 "$test_timeout" \
            wine "$build/tests/$test.exe" --gtest_brief=1 "--gtest_output=xml:Z:$report" || code=$?
        if [ $code -ne 0 ]; then
            echo "$test exited with $code" >&2
            status=1
        fi
    done
    python3 "$checks" results "${reports[@]}" || status=1
    return $status
}

self_test()
{
    echo "== the checks of the Windows build on their fixtures"
    python3 "$root/scripts/windows_checks_test.py"
}

mkdir -p "$cache"
locked "$apt_lock" install_packages
locked "$apt_lock" enable_sources
self_test
[ "${1:-}" = "--self-test" ] && exit 0

source "$root/scripts/ccache-env.sh"
work="$(mktemp -d "${TMPDIR:-/tmp}/tansy-windows.XXXXXX")"
trap finish EXIT
trap 'exit 130' INT TERM
export HOME="$work/home"
mkdir -p "$HOME"

locked "$cache/dependencies.lock" build_dependencies
build_for_windows
check_module
prepare_wine
run_tests
