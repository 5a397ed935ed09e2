#!/usr/bin/env bash
# Installs what is missing, configures, builds and runs the whole test suite: the engine tests, the editor's tests
# (its race tests among them) and the processor's race tests under AddressSanitizer with UBSan and under
# ThreadSanitizer, the module's failed-load window tests under AddressSanitizer, a bounded run of every fuzz target,
# then the full build and every test through ctest; then the Windows build and its tests under wine.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${TANSY_BUILD_DIR:-$root/build}"
jobs="$(nproc)"
# ccache finds the objects of an earlier run in another clone on the same machine: its folder is one per machine,
# named before HOME is replaced below (scripts/ccache-env.sh).
source "$root/scripts/ccache-env.sh"

"$root/scripts/setup.sh"

export HOME="$(mktemp -d)"            # tests never touch the user's real settings
export GSETTINGS_BACKEND=memory
trap 'rm -rf "$HOME"' EXIT

# The processor's race tests: loads, restores, prepares, parameter changes and saves against other threads. The
# editor's (opened and closed while they run) come with the editor tests.
races='^CKVTThreads\.|DuringALoad|WhileALoadRuns|SupersedesOlder|WhileTheEngineIsHeld|SavesBetweenRequests'

for sanitizer in address,undefined thread; do
    dir="$build-${sanitizer%%,*}"
    echo "== engine tests, editor tests and processor races with -fsanitize=$sanitizer"
    cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTANSY_SANITIZE="$sanitizer" >/dev/null
    cmake --build "$dir" --parallel "$jobs" --target engine_tests plugin_tests gui_tests
    ctest --test-dir "$dir" --output-on-failure --parallel "$jobs" -L 'engine|gui'
    ctest --test-dir "$dir" --output-on-failure --parallel "$jobs" -R "$races" -LE 'engine|gui'
done

# The module itself, built with the address sanitizer, in the window tests' host: failed loads as a session lives
# with them, boxes left up when an editor closes, and instances made and deleted on the host's thread meanwhile.
echo "== the module's failed loads, boxes and instances in a real window with -fsanitize=address,undefined"
cmake --build "$build-address" --parallel "$jobs" --target plugin_window_tests
xvfb-run -a -s "-screen 0 1600x1000x24" "$build-address/tests/plugin_window_tests" --gtest_filter='FailedLoadsInASession.*'

FUZZ_SECONDS="${FUZZ_SECONDS:-45}" "$root/scripts/fuzz.sh"

echo "== the whole suite"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --parallel "$jobs"
ctest --test-dir "$build" --output-on-failure --parallel "$jobs"

echo "== the Windows build under wine"
"$root/scripts/windows.sh"
