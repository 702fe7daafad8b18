#!/bin/bash
# vornic-station's benchmark: N units updated at once against one unit alone, on the real clock,
# printed as ratios with the machine's load beside them. A measurement to read, not a test
# (docs/dev/benchmark.md); CI does not run it.
#   scripts/benchmark-station.sh                the emulated bench, N = 1, 2, 4, 8
#   scripts/benchmark-station.sh test-machine   then N = 1 and 3 through the test machine, each build
# VORNIC_BENCH_BLOCKS sets the image's size in blocks (default 40, about 10 s a unit).
set -euo pipefail
repo="$(cd "$(dirname "$0")/.." && pwd)"
cd "$repo"
blocks="${VORNIC_BENCH_BLOCKS:-40}"
cmake --preset default >/dev/null
cmake --build --preset default --target vornic-station-emulated >/dev/null
dir="$(mktemp -d)"
trap 'rm -rf "$dir"' EXIT
scripts/bench-image.py "$dir" "$blocks"

# Wall time in ms of one station run against N emulated units.
station_ms() {
    local n="$1" start status=0
    start=$(date +%s%N)
    (cd "$dir" && VORNIC_EMU_UNITS="$n" "$repo/build/vornic-station-emulated" --all --no-confirm \
        --log "$dir/log-$n.csv" </dev/null >"$dir/out-$n" 2>&1) || status=$?
    if [ "$status" -ne 0 ]; then
        echo "N=$n: exit status $status" >&2
        cat "$dir/out-$n" >&2
        exit 1
    fi
    echo $((($(date +%s%N) - start) / 1000000))
}

echo "vornic-station, $blocks blocks a unit, emulated units on the real clock, $(nproc) cores"
echo "N  wall time  ratio to N=1  load (1, 5, 15 min) before the run"
one=""
for n in 1 2 4 8; do
    load="$(cut -d' ' -f1-3 /proc/loadavg)"
    ms="$(station_ms "$n")"
    one="${one:-$ms}"
    printf '%-2s %6d ms  %12s  %s\n' "$n" "$ms" "$(awk -v a="$ms" -v b="$one" 'BEGIN { printf "%.3f", a / b }')" "$load"
done

if [ "${1:-}" = test-machine ]; then
    # The guest reads the repository's folders, not this one's temporary folder.
    wrapper="$repo/build-vm/benchmark-scenarios.sh"
    mkdir -p "$repo/build-vm"
    printf '%s\n' "VORNIC_BENCH_BLOCKS=$blocks" \
        'VORNIC_VM_ONLY="linux:station-benchmark windows:station-benchmark"' \
        'source "$VORNIC_REPO/scripts/vm/scenarios.sh"' >"$wrapper"
    VORNIC_VM_SCENARIOS="$wrapper" scripts/test-vm.sh 2>&1 | grep -E '^(BENCH|FAIL)' || true
fi
