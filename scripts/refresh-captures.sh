#!/usr/bin/env bash
# Takes the checked-in captures of tests/captures anew: runs their scenarios in the test machine
# (scripts/test-vm.sh), each build, and replaces each capture folder with what the run kept (the bus
# capture, the run's streams and status, and the note of where it was taken). The suite then replays
# them (tests/replay_test.cpp). Runs as root, like scripts/test-vm.sh. With --kept it takes them from
# the last test machine run instead (build-vm/share/captures), which must have run those scenarios.
# Usage: scripts/refresh-captures.sh [--kept] [SCENARIO...]   (default: the scenarios checked in now)
set -euo pipefail
cd "$(dirname "$0")/.."

kept_only=no
if [ "${1:-}" = --kept ]; then
    kept_only=yes
    shift
fi
names=("$@")
if [ ${#names[@]} -eq 0 ]; then
    for folder in tests/captures/linux/*/ tests/captures/windows/*/; do
        [ -d "$folder" ] && names+=("$(basename "$folder")")
    done
fi
[ ${#names[@]} -gt 0 ] || { echo "No scenarios: name them" >&2; exit 1; }
mapfile -t names < <(printf '%s\n' "${names[@]}" | sort -u)

# Each scenario on the builds that run it.
cmake --preset default >/dev/null
cmake --build --preset default --target vornic-scenario >/dev/null
runs=()
for name in "${names[@]}"; do
    runs+=("linux:$name")
    build/vornic-scenario list windows | grep -qx "$name" && runs+=("windows:$name")
done

if [ "$kept_only" = no ]; then
    only="${runs[*]}"
    mkdir -p build-vm
    wrapper="$PWD/build-vm/refresh-captures-scenarios.sh"
    printf 'VORNIC_VM_ONLY=%q\nsource "$VORNIC_REPO/scripts/vm/scenarios.sh"\n' "$only" >"$wrapper"
    VORNIC_VM_SCENARIOS="$wrapper" scripts/test-vm.sh
fi

kept=build-vm/share/captures
for run in "${runs[@]}"; do
    platform="${run%%:*}" name="${run#*:}"
    [ -f "$kept/$platform/$name/bus.pcap" ] || { echo "The run kept no capture of $platform $name" >&2; exit 1; }
    rm -rf "tests/captures/$platform/$name"
    mkdir -p "tests/captures/$platform"
    cp -r "$kept/$platform/$name" "tests/captures/$platform/$name"
    echo "tests/captures/$platform/$name: $(stat -c %s "tests/captures/$platform/$name/bus.pcap") bytes"
done
