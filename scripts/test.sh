#!/usr/bin/env bash
# Builds and runs the whole test suite. Usage: scripts/test.sh [default|sanitize|threads]
# (threads: the emulated bench's and the station's tests, where units run on threads of their own,
# under ThreadSanitizer)
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/setup.sh
# The image tests make real archives, compressed files and programs with the tools that make them.
vornic_install_missing gzip bzip2 xz-utils zstd 7zip gcab zip binutils g++-mingw-w64-x86-64-posix

preset="${1:-default}"
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" -j "$(nproc)"
ctest --preset "$preset" -j "$(nproc)"
