#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a while over a copy of the seed corpus.
# Usage: scripts/fuzz.sh [seconds per target, default 60]. A crash leaves its input in build-fuzz/crashes/
# (keep it in fuzz/regressions/<target>/ once it is fixed) and fails the script.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/setup.sh
vornic_install_missing ${vornic_needs[fuzz]}

seconds="${1:-60}"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$(nproc)"
mkdir -p build-fuzz/crashes
# The targets run side by side: each has a core to itself for its time, as when they ran one after
# the other, and the run takes half as long.
run_target() {
    local target="$1" work
    work="$(mktemp -d)"
    cp fuzz/corpus/$target/* fuzz/regressions/$target/* "$work"/ 2>/dev/null || true
    local status=0
    "$PWD/build-fuzz/${target}_fuzzer" "$work" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -close_fd_mask=3 -print_final_stats=1 -artifact_prefix="$PWD/build-fuzz/crashes/${target}-" \
        >"build-fuzz/${target}.log" 2>&1 || status=$?
    rm -rf "$work"
    return "$status"
}
targets=(bridge_library whole_tool)
pids=()
for target in "${targets[@]}"; do
    run_target "$target" &
    pids+=($!)
done
status=0
for i in "${!targets[@]}"; do
    wait "${pids[i]}" || status=1
    echo "== ${targets[i]}: ${seconds}s"
    tail -n 12 "build-fuzz/${targets[i]}.log"
done
exit "$status"
