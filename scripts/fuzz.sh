#!/usr/bin/env bash
# Builds the fuzz targets with clang and runs them side by side for a bounded time each (FUZZ_SECONDS, default
# 60) from the seed corpus that the test fixtures write. Exits non-zero when a target finds a crash.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${TANSY_BUILD_DIR:-$root/build}-fuzz"
seconds="${FUZZ_SECONDS:-60}"

"$root/scripts/setup.sh"
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTANSY_FUZZ=ON >/dev/null
cmake --build "$build" --parallel "$(nproc)"

targets=("$build"/tests/fuzz/fuzz_*)
[ -e "${targets[0]}" ] || { echo "no fuzz targets"; exit 0; }

corpus="$build/corpus"
rm -rf "$corpus" && mkdir -p "$corpus"
[ -x "$build/tests/fuzz/seed_corpus" ] && "$build/tests/fuzz/seed_corpus" "$corpus"

# UBSan's findings stop a target as a crash does (they are only printed otherwise).
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"

echo "== ${#targets[@]} fuzz targets for ${seconds}s each, side by side"
pids=()
for target in "${targets[@]}"; do
    name="$(basename "$target")"
    mkdir -p "$corpus/$name"
    "$target" "$corpus/$name" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 \
        -artifact_prefix="$build/$name-" -print_final_stats=1 >"$build/$name.log" 2>&1 &
    pids+=($!)
done

failed=0
for i in "${!targets[@]}"; do
    name="$(basename "${targets[$i]}")"
    log="$build/$name.log"
    if wait "${pids[$i]}"; then
        echo "$name: $(grep -E '^stat::number_of_executed_units' "$log" || tail -n 1 "$log")"
    else
        cat "$log"
        echo "$name failed"
        failed=1
    fi
done
[ "$failed" -eq 0 ] || exit 1
echo "fuzzing: ${#targets[@]} targets, no crash"
