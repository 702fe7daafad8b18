#!/usr/bin/env bash
# Installs the Debian package with apt-get and checks what it installed: with no bridge attached
# the tool prints the banner, the open error and the prompt, and exits 255; the udev rule is in
# place; man finds a manual page for every program the package puts in /usr/bin. Then removes the
# package.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/setup.sh
vornic_install_missing ${vornic_needs[check-package]}
deb="$(scripts/package.sh | tail -n 1)"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
$sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "./$deb" >/dev/null
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"; $sudo env DEBIAN_FRONTEND=noninteractive apt-get remove -y -qq vornic-update >/dev/null' EXIT

check_label="package check"

tool_runs_without_bridge() {
    local status=0 same=0
    (cd "$scratch" && /usr/bin/vornic-update </dev/null >out 2>err) || status=$?
    printf 'MIRENTA VORNIC FW UPDATE\nPress any key to exit.\n' > "$scratch/want-out"
    printf 'ERROR: Could not open device. Make sure unit is powered on and USB cable is connected\r\n' > "$scratch/want-err"
    cmp -s "$scratch/out" "$scratch/want-out" || { echo "standard output differs"; same=1; }
    cmp -s "$scratch/err" "$scratch/want-err" || { echo "standard error differs"; same=1; }
    [ "$status" -eq 255 ] || { echo "exit status $status, not 255"; same=1; }
    return "$same"
}

udev_rule_installed() {
    [ -f /usr/lib/udev/rules.d/60-vornic-cp2112.rules ]
}

# vornic-info joins this list once the package ships it.
every_program_has_a_manual_page() {
    local programs
    mapfile -t programs < <(dpkg -L vornic-update | sed -n 's|^/usr/bin/||p')
    [ "${#programs[@]}" -gt 0 ] && man -w "${programs[@]}" >/dev/null
}

vornic_check "installed tool, no bridge" tool_runs_without_bridge
vornic_check "udev rule installed" udev_rule_installed
vornic_check "man finds every program's page" every_program_has_a_manual_page

echo "package check: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
