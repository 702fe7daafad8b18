#!/usr/bin/env bash
# Builds and runs the whole test suite. Usage: scripts/test.sh [default|sanitize|threads]
# (threads: the emulated bench's and the station's tests, where units run on threads of their own,
# under ThreadSanitizer)
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/setup.sh
vornic_install_missing ${vornic_needs[test]}

preset="${1:-default}"
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" -j "$(nproc)"
ctest --preset "$preset" -j "$(nproc)"
