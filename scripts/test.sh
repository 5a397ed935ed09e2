#!/usr/bin/env bash
# Installs what is missing, configures, builds and runs the whole test suite through ctest.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${TANSY_BUILD_DIR:-$root/build}"

"$root/scripts/setup.sh"

export HOME="$(mktemp -d)"            # tests never touch the user's real settings
export GSETTINGS_BACKEND=memory
trap 'rm -rf "$HOME"' EXIT

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" --parallel "$(nproc)"
ctest --test-dir "$build" --output-on-failure --parallel "$(nproc)"
