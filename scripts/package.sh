#!/usr/bin/env bash
# Builds the Debian package build-package/vornic-update_<version>_<arch>.deb, in a build of its own:
# Release, with Debian's hardening flags, without the tests (the "package" preset).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/setup.sh
vornic_install_missing ${vornic_needs[package]}

cmake --preset package >/dev/null
cmake --build --preset package -j "$(nproc)" --target vornic-shipped
(cd build-package && cpack -G DEB >/dev/null)
ls build-package/vornic-update_*.deb
