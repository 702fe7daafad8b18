#!/bin/bash
# The guest's second stage, PID 1 inside the host's root (after scripts/vm/init.sh): prepares what the
# scenario script counts on, runs it, records how it ended and powers the guest off.
#
# What the scenario script gets. It runs as root, under bash, from $VORNIC_REPO, stdin /dev/null.
#   /                     the host's root, read-only: the repository at its host path, the host's programs
#   /proc /sys /dev       the guest's own; /dev/pts; /dev/shm, /tmp and /run are writable tmpfs (a
#                         repository under /tmp or /run is mounted again over them, read-only)
#   /sys/kernel/config    configfs (usb_gadget); /sys/class/udc holds dummy_udc.0 and dummy_udc.1
#   modules               dummy_hcd num=3 is_high_speed=0 (full speed), libcomposite, usb_f_fs, usbhid,
#                         hid-generic, and what they need; hidraw is built in
#   systemd-udevd         running, with /usr/lib/udev/rules.d/60-vornic-cp2112.rules taken from
#                         $VORNIC_VM_DEB if that exists, else from packaging/; triggered and settled once
#   Wine                  a wineserver kept alive (-p) for $WINEPREFIX and Wine's services (winebus with
#                         them) already running, so a wine command starts in seconds. After a
#                         wineserver -k, the next wine command starts the services again and they keep
#                         its standard output and error: give that one no pipe.
#   env  VORNIC_REPO      the repository's path
#        VORNIC_VM_SHARE  a writable folder, seen by the host at the same path
#        VORNIC_VM_DEB    the built build-package/vornic-update_*.deb, or empty
#        WINEPREFIX       $VORNIC_VM_SHARE/wineprefix, where winebus's SDL back end is off
#        WINEDEBUG=-all   HOME (writable, in /tmp)   LANG=C.UTF-8   PATH
# Its standard output is the result: lines "PASS <platform> <name>" and
# "FAIL <platform> <name>: <first difference>"; other lines are allowed and shown as they are. They go
# to the host on the second serial port and to $VORNIC_VM_SHARE/results.txt. Standard error goes to
# $VORNIC_VM_SHARE/scenarios.err, the exit status to $VORNIC_VM_SHARE/done.

# No -e: whatever fails, the guest must still power off.
set -uo pipefail
export PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin
export LANG=C.UTF-8 HOME=/tmp/home WINEDEBUG=-all WINEPREFIX="$VORNIC_VM_SHARE/wineprefix"

power_off() {
    sync
    echo o >/proc/sysrq-trigger
    sleep 30
}

# Lines here land in the console log, build-vm/console.log.
fail() {
    echo "guest-init: $*"
    power_off
}

mkdir -p /dev/pts /dev/shm
mount -t devpts devpts /dev/pts
mount -t tmpfs tmpfs /dev/shm
mount -t configfs configfs /sys/kernel/config || fail "cannot mount configfs"
mkdir -p "$HOME"

# The root is read-only: the rules folder becomes a writable copy, with the project's rule added
# where the package puts it.
rules=/usr/lib/udev/rules.d
rule=60-vornic-cp2112.rules
cp -a "$rules" /run/udev-rules && mount --bind /run/udev-rules "$rules" || fail "cannot copy the udev rules"
if [ -n "${VORNIC_VM_DEB:-}" ] && [ -f "$VORNIC_VM_DEB" ]; then
    dpkg-deb -x "$VORNIC_VM_DEB" /tmp/vornic-deb || fail "cannot unpack $VORNIC_VM_DEB"
    packaged="$(find /tmp/vornic-deb -path "*/udev/rules.d/$rule" | head -n 1)"
    [ -n "$packaged" ] || fail "$VORNIC_VM_DEB holds no $rule"
    cp "$packaged" "$rules/$rule"
else
    cp "$VORNIC_REPO/packaging/$rule" "$rules/$rule"
fi

/lib/systemd/systemd-udevd --daemon || fail "cannot start systemd-udevd"
udevadm trigger --type=subsystems --action=add
udevadm trigger --type=devices --action=add
udevadm settle --timeout=60 || fail "udev did not settle"
echo "guest-init: udev settled, $(cut -d ' ' -f 1 /proc/uptime) s after boot"

# A kept wineserver spares each wine command a new start. The first wine command starts Wine's services
# (winebus among them), which keep its standard output and error open for good: started here, on
# /dev/null, a scenario's $(wine ...) or wine | ... ends when wine does.
wineserver -p || fail "cannot start wineserver"
wine cmd /c exit </dev/null >/dev/null 2>/tmp/wine-start.err || fail "wine does not start: $(head -c 2000 /tmp/wine-start.err)"
echo "guest-init: Wine's services run, $(cut -d ' ' -f 1 /proc/uptime) s after boot"

echo "guest-init: the scenario script starts, $(cut -d ' ' -f 1 /proc/uptime) s after boot"
# Raw, so lines reach the host as written.
stty -F /dev/ttyS1 raw -echo
cd "$VORNIC_REPO"
bash "$VORNIC_VM_SCENARIOS" </dev/null 2>"$VORNIC_VM_SHARE/scenarios.err" | tee "$VORNIC_VM_SHARE/results.txt" >/dev/ttyS1
status="${PIPESTATUS[0]}"
echo "guest-init: the scenario script ended with status $status, $(cut -d ' ' -f 1 /proc/uptime) s after boot"

# Let Wine write its registry back before the share goes.
wineserver -k
wineserver -w
echo "$status" >"$VORNIC_VM_SHARE/done"
power_off
