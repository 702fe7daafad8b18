#!/usr/bin/env bash
# Boots a QEMU guest (software emulation, Debian's own kernel) on this machine's files, read-only, and
# runs the scenario script in it: the shipped binaries then meet the real USB, hidraw, udev and Wine
# stacks, with a USB gadget in place of the bridge. What the guest offers the script: scripts/vm/guest-init.sh.
# Usage: scripts/test-vm.sh    Env: VORNIC_VM_SCENARIOS (another scenario script),
#                                   VORNIC_VM_TIMEOUT (seconds, default 2400).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/setup.sh
# The guest's Wine runs as root and refuses a prefix that is not root's; 9p shows the host's owners.
[ "$(id -u)" -eq 0 ] || { echo "scripts/test-vm.sh runs as root only" >&2; exit 1; }
vornic_install_missing ${vornic_needs[test-vm]}

repo="$PWD"
scenarios="$(realpath "${VORNIC_VM_SCENARIOS:-scripts/vm/scenarios.sh}")"
[ -f "$scenarios" ] || { echo "No scenario script $scenarios" >&2; exit 1; }
timeout_seconds="${VORNIC_VM_TIMEOUT:-2400}"

# ---- Builds: whatever the scenarios run is built here, before the boot. ----
# The shipped programs as the users get them, the USB face of the emulated unit, the scenario table,
# the Windows HID-list waiter, and the .deb whose udev rule the guest installs.
mkdir -p build-vm
build_log="$PWD/build-vm/build.log"
echo "Building (log: build-vm/build.log)"
{
    cmake --preset default &&
        cmake --build --preset default -j "$(nproc)" --target vornic-update vornic-info vornic-station vornic-usb-bridge \
            vornic-scenario vornic-replay &&
        cmake --preset windows &&
        cmake --build --preset windows -j "$(nproc)" --target vornic-update vornic-info vornic-station vornic-wait-bridge &&
        scripts/package.sh
} >"$build_log" 2>&1 || { tail -n 40 "$build_log"; echo "Error: the build failed" >&2; exit 1; }
# ---- End of builds. ----

vm="$repo/build-vm"
share="$vm/share"
mkdir -p "$vm"

# The kernel package that linux-image-amd64 points to, unpacked once, never installed.
kernel_of_the_day() {
    apt-cache depends linux-image-amd64 2>/dev/null | awk '/Depends: linux-image-/ && !found { print $2; found = 1 }'
}
kernel_package="$(kernel_of_the_day)"
if [ -z "$kernel_package" ]; then
    # A machine whose package lists were never fetched knows no kernel yet.
    apt-get update -qq
    kernel_package="$(kernel_of_the_day)"
fi
[ -n "$kernel_package" ] || { echo "apt-cache knows no kernel for linux-image-amd64" >&2; exit 1; }
kernel_tree="$vm/$kernel_package"
if [ ! -d "$kernel_tree/boot" ]; then
    echo "Fetching $kernel_package"
    download="$(mktemp -d "$vm/download.XXXXXX")"
    # apt's sandbox user cannot write to our folder: download as ourselves.
    fetch() { (cd "$download" && apt-get download -qq -o APT::Sandbox::User=root "$kernel_package" >/dev/null); }
    fetch || { apt-get update -qq && fetch; }
    dpkg-deb -x "$download"/*.deb "$download/tree"
    mv "$download/tree" "$kernel_tree"
    rm -rf "$download"
fi
kernel_image="$(echo "$kernel_tree"/boot/vmlinuz-*)"
module_root=""
for folder in "$kernel_tree"/lib/modules/* "$kernel_tree"/usr/lib/modules/*; do
    [ -d "$folder" ] && module_root="$folder"
done

# Modules the guest needs, with their parameters; their dependencies are added, in load order, below.
# dummy_hcd num=3: three emulated controllers, so three gadgets can be plugged at once (ports 1-1,
# 2-1 and 3-1); full speed, as
# the CP2112 is a full-speed device.
# usbmon: the kernel's USB monitor times each report as it reaches the device.
wanted_modules=(virtio_pci 9pnet_virtio 9p configfs "dummy_hcd num=3 is_high_speed=0" libcomposite usb_f_fs usbhid hid_generic
    usbmon)

declare -A module_file=() module_placed=()
while IFS= read -r file; do
    name="$(basename "$file")"
    name="${name%%.ko*}"
    module_file["${name//-/_}"]="$file"
done < <(find "$module_root" -name '*.ko' -o -name '*.ko.xz')

module_depends() {
    local file="$1"
    case "$file" in
        *.xz) xz -dc "$file" ;;
        *) cat "$file" ;;
    esac | tr '\0' '\n' | sed -n 's/^depends=//p' | head -n 1 | tr ',-' ' _'
}

initramfs_root="$vm/initramfs"
rm -rf "$initramfs_root"
mkdir -p "$initramfs_root"/{bin,modules,proc,sys,dev,newroot,share}
: >"$initramfs_root/modules/order"

# Depth first: a module is written after all it depends on. Built-in ones need no loading.
place_module() {
    local name="${1//-/_}" parameters="${2:-}" file
    [ -z "${module_placed[$name]:-}" ] || return 0
    module_placed[$name]=1
    file="${module_file[$name]:-}"
    if [ -z "$file" ]; then
        tr '-' '_' <"$module_root/modules.builtin" | grep "/$name\.ko$" >/dev/null && return 0
        echo "No module $name in $kernel_package" >&2
        exit 1
    fi
    local dependency
    for dependency in $(module_depends "$file"); do place_module "$dependency"; done
    # busybox insmod reads plain .ko files only.
    case "$file" in
        *.xz) xz -dc "$file" >"$initramfs_root/modules/$name.ko" ;;
        *) cp "$file" "$initramfs_root/modules/$name.ko" ;;
    esac
    echo "$name.ko $parameters" >>"$initramfs_root/modules/order"
}
for entry in "${wanted_modules[@]}"; do
    read -r name parameters <<<"$entry"
    place_module "$name" "$parameters"
done

cp /bin/busybox "$initramfs_root/bin/busybox"
cp scripts/vm/init.sh "$initramfs_root/init"
chmod +x "$initramfs_root/init"
(cd "$initramfs_root" && find . | busybox cpio -o -H newc 2>/dev/null) >"$vm/initramfs.cpio"

# A pristine Wine prefix, made here once; each run gets a fresh copy in the share. winebus sees
# hidraw devices only with its SDL back end off.
wine_prefix="$vm/wineprefix"
if ! grep -qs '"Enable SDL"=dword:00000000' "$wine_prefix/system.reg"; then
    echo "Preparing the Wine prefix"
    rm -rf "$wine_prefix"
    (
        export WINEPREFIX="$wine_prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
        wineboot --init >/dev/null 2>&1
        wine reg add 'HKLM\System\CurrentControlSet\Services\winebus' /v 'Enable SDL' /t REG_DWORD /d 0 /f >/dev/null 2>&1
        wineserver --wait
    )
    grep -qs '"Enable SDL"=dword:00000000' "$wine_prefix/system.reg" || { echo "The Wine prefix was not made" >&2; exit 1; }
fi

rm -rf "$share"
mkdir -p "$share/home"
# A fresh prefix per run, cheaply: Wine rewrites only the files at its top (the registry, by
# renaming a new file over the old) so those are copied and the big rest is hard-linked.
cp -al "$wine_prefix" "$share/wineprefix"
find "$wine_prefix" -maxdepth 1 -type f -exec cp --remove-destination -t "$share/wineprefix" {} +
# The guest hides the host's /tmp, /run, /dev, /proc and /sys: a script there is run from a copy in the share.
case "$scenarios" in
    /tmp/* | /run/* | /dev/* | /proc/* | /sys/*)
        cp "$scenarios" "$share/$(basename "$scenarios")"
        scenarios="$share/$(basename "$scenarios")"
        ;;
esac
deb="$(ls "$repo"/build-package/vornic-update_*.deb 2>/dev/null | tail -n 1 || true)"
{
    echo "VORNIC_REPO=${repo@Q}"
    echo "VORNIC_VM_SHARE=${share@Q}"
    echo "VORNIC_VM_SCENARIOS=${scenarios@Q}"
    echo "VORNIC_VM_DEB=${deb@Q}"
    echo "VORNIC_VM_COMMIT=$(git rev-parse --short HEAD 2>/dev/null || echo unknown)$(git diff --quiet HEAD 2>/dev/null || echo +changes)"
} >"$share/vm.env"

# Serial 0 is the kernel's console, kept for debugging; serial 1 carries the scenario lines.
console_log="$vm/console.log"
qemu=(
    qemu-system-x86_64 -machine pc -smp 2 -m 2048 -nographic -monitor none -nic none -no-reboot
    -kernel "$kernel_image" -initrd "$vm/initramfs.cpio"
    -append "console=ttyS0 quiet loglevel=3 panic=-1"
    -serial "file:$console_log" -serial stdio
    -virtfs "local,path=/,mount_tag=root,security_model=none,readonly=on,multidevs=remap"
    -virtfs "local,path=$share,mount_tag=share,security_model=none"
    -virtfs "local,path=$repo,mount_tag=repo,security_model=none,readonly=on,multidevs=remap"
)
echo "Booting the guest"
set +e
timeout -k 10 "$timeout_seconds" "${qemu[@]}" </dev/null | while IFS= read -r line; do
    printf '%s\n' "${line%$'\r'}"
done
qemu_status="${PIPESTATUS[0]}"
set -e

problem=""
if [ ! -f "$share/done" ]; then
    if [ "$qemu_status" -eq 124 ] || [ "$qemu_status" -eq 137 ]; then
        problem="the guest did not finish within $timeout_seconds s"
    else
        problem="the guest stopped before the scenarios ended (qemu status $qemu_status)"
    fi
elif [ "$(cat "$share/done")" != 0 ]; then
    problem="the scenario script exited with status $(cat "$share/done")"
fi
# The capture kept of each scenario with one bridge, replayed by the suite's replay face
# (tests/replay_tool.cpp): the run it was taken with must come out of it again. A run as a user
# without access sends nothing a replay could stand in for.
replayable=()
for folder in "$share"/captures/*/*/; do
    [ -d "$folder" ] || continue
    scenario_bridges="" scenario_unprivileged=""
    eval "$(build/vornic-scenario describe "$(basename "$folder")")"
    [ "$scenario_bridges" = 1 ] && [ -z "$scenario_unprivileged" ] && replayable+=("$folder")
done
if [ ${#replayable[@]} -gt 0 ]; then
    build/vornic-replay "${replayable[@]}" | tee -a "$share/results.txt" || true
fi

passed="$(grep -c '^PASS ' "$share/results.txt" 2>/dev/null || true)"
failed="$(grep -c '^FAIL ' "$share/results.txt" 2>/dev/null || true)"
passed="${passed:-0}" failed="${failed:-0}"
[ -n "$problem" ] || [ $((passed + failed)) -gt 0 ] || problem="the scenarios reported nothing"

if [ -n "$problem" ] || [ "$failed" -gt 0 ]; then
    if [ -s "$share/scenarios.err" ]; then
        echo "--- Scenario script's standard error, last lines:"
        tail -n 30 "$share/scenarios.err"
    fi
    echo "--- Guest console ($console_log), last lines:"
    # Without the firmware's terminal escapes.
    tail -n 30 "$console_log" 2>/dev/null | tr -d '\r' | sed 's/\x1bc//g; s/\x1b\[[0-9;?]*[a-zA-Z]//g' || true
    [ -z "$problem" ] || echo "Error: $problem"
fi
echo "$passed passed, $failed failed"
[ -z "$problem" ] && [ "$failed" -eq 0 ]
