#!/usr/bin/env bash
# Builds the tool and runs a whole update, in real time, against the emulated unit, in a scratch
# folder holding a sample image; ends with the update's exit status, so that CI sees a failed run.
# VORNIC_EMU_* variables (docs/dev/emulated-unit.md) choose the unit.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/setup.sh
vornic_install_missing

# A first build takes a few minutes; say so rather than sit silent. vornic-info-emulated, the next
# thing to look at (docs/dev/building.md), is built with it.
[ -x build/vornic-update-emulated ] && [ -x build/vornic-info-emulated ] ||
    echo "Building the emulated programs (the first time takes a few minutes)..."
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)" --target vornic-update-emulated vornic-info-emulated >/dev/null
program="$PWD/build/vornic-update-emulated"

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
# A sample image of 24 blocks for each variant; byte 0 is the new minor version.
{ printf '\x05'; head -c 12287 /dev/urandom; } > "$scratch/DATA.bin"
{ printf '\x06'; head -c 12287 /dev/urandom; } > "$scratch/DATA1.bin"

cd "$scratch"
status=0
"$program" || status=$?
echo "(exit status $status)"
exit "$status"
