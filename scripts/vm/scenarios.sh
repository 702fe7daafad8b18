#!/bin/bash
# Runs in the test machine (see guest-init.sh for what it provides): plugs the emulated bridge in as a
# real USB device (build/vornic-usb-bridge on a dummy UDC), runs the shipped programs (vornic-update,
# and vornic-info for the info-* rows) against it and checks each run with the scenario table
# (build/vornic-scenario), then checks the udev rule. Each scenario's bus is captured (keep_capture).
# Prints "PASS <platform> <name>" or "FAIL <platform> <name>: <first difference>" per check.
set -uo pipefail

build="$VORNIC_REPO/build"
windows_exe="$VORNIC_REPO/build-windows/vornic-update.exe"
windows_info_exe="$VORNIC_REPO/build-windows/vornic-info.exe"
windows_station_exe="$VORNIC_REPO/build-windows/vornic-station.exe"
wait_bridge_exe="$VORNIC_REPO/build-windows/vornic-wait-bridge.exe"
work=/tmp/scenarios
mkdir -p "$work"
faces=()

# Under the test machine's emulated CPU each program started costs about a tenth of a second, and a
# scenario's waits and notes started dozens: what bash can do itself, it does (about two seconds less
# per scenario).
log() { echo "$*" >&2; }
# The time of day in front of a line for the log.
log_now() { printf '%(%T)T %s\n' -1 "$*" >&2; }
# Waits SECONDS (fractions too) without starting a program: a read on a pipe nobody writes to.
mkfifo "$work/pause" 2>/dev/null
exec {pause_fd}<>"$work/pause"
pause() { read -r -t "$1" -u "$pause_fd" || true; }
# Whether FILE holds TEXT (a fixed string) on one of its lines.
file_holds() {
    local line
    while IFS= read -r line || [ -n "$line" ]; do
        [[ "$line" != *"$2"* ]] || return 0
    done 2>/dev/null <"$1"
    return 1
}

# The kernel's USB monitor, for the times at which reports reach the device.
mountpoint -q /sys/kernel/debug || mount -t debugfs none /sys/kernel/debug
usbmon=/sys/kernel/debug/usb/usbmon/0u
[ -r "$usbmon" ] || log "no USB monitor at $usbmon: the board's pauses are timed by the face"

# The hidraw nodes of USB HID devices with this vendor:product (hex, 8 digits each as in HID_ID), in
# the array hidraw_found.
find_hidraw_nodes() {
    local id="HID_ID=0003:0000${1^^}:0000${2^^}" node line
    hidraw_found=()
    for node in /sys/class/hidraw/hidraw*; do
        [ -e "$node/device/uevent" ] || continue
        while IFS= read -r line; do
            [ "${line^^}" != "$id" ] || { hidraw_found+=("/dev/${node##*/}"); break; }
        done 2>/dev/null <"$node/device/uevent"
    done
    return 0
}

# The same, one per line.
hidraw_nodes() {
    find_hidraw_nodes "$@"
    [ ${#hidraw_found[@]} -eq 0 ] || printf '%s\n' "${hidraw_found[@]}"
}

# The USB port (the kernel's name for it, such as 1-1) of the first bridge's hidraw node: what the
# note of a capture says, for the replay to compare with the slot the program found.
bridge_slot() {
    local device
    find_hidraw_nodes 10C4 1A22
    [ ${#hidraw_found[@]} -gt 0 ] || return 0
    device="$(readlink -f "/sys/class/hidraw/${hidraw_found[0]##*/}/device")"
    while [ -n "$device" ] && ! [[ "${device##*/}" =~ ^[0-9]+-[0-9]+(\.[0-9]+)*$ ]]; do
        device="${device%/*}"
    done
    [ -z "$device" ] || echo "${device##*/}"
}

# Waits until `count` nodes of vendor:product exist (and udev has dealt with them).
wait_for_nodes() {
    local count="$1" vendor="$2" product="$3" tries=0
    while find_hidraw_nodes "$vendor" "$product" && [ ${#hidraw_found[@]} -ne "$count" ]; do
        tries=$((tries + 1))
        [ "$tries" -le 600 ] || { log "no $count hidraw node(s) for $vendor:$product"; return 1; }
        pause 0.05
    done
    udevadm settle --timeout=30
}

# Plugs a bridge in on `udc`; the unit comes from the VORNIC_EMU_* assignments in $unit. The face
# leaves the board's flash in FLASH and its log (the writes the board saw, requests that met a busy
# chip, every report with its time) in FLASH's folder as face.log, or face-of-first.log.
plug() {
    local udc="$1" flash="$2" log
    shift 2
    log="${flash%/*}/face.log"
    case "$flash" in *-of-first) log="${flash%/*}/face-of-first.log" ;; esac
    # shellcheck disable=SC2086
    env -u VORNIC_EMU_BOARD -u VORNIC_EMU_VERSION -u VORNIC_EMU_LATCH -u VORNIC_EMU_FAULTS $unit \
        "$build/vornic-usb-bridge" --udc "$udc" --flash "$flash" --log "$log" "$@" &
    faces+=($!)
}

unplug_all() {
    local pid
    for pid in "${faces[@]}"; do kill -TERM "$pid" 2>/dev/null; done
    for pid in "${faces[@]}"; do wait "$pid" 2>/dev/null; done
    faces=()
    wait_for_nodes 0 10C4 1A22 || true
    wait_for_nodes 0 10C4 1A23 || true
}

# Attaches the scenario's bridges (run_scenario has its scenario_* facts); the tool must open the
# one on dummy_udc.1 when there are two.
attach_scenario() {
    local dir="$1"
    unit="$scenario_unit"
    local signal=()
    [ -z "$scenario_second" ] || signal=(--signal-enter "$dir/entered")
    [ -z "$scenario_stall_ms" ] || signal=(--signal-status "$dir/status-asked" --stop-at-status vornic-update)
    case "$scenario_bridges" in
    0) ;;
    1) plug dummy_udc.0 "$dir/flash" --serial 0000E100 "${signal[@]}" ;;
    2)
        if [ -n "$scenario_unit2" ]; then
            # Two units, each with its serial number and its own board; listed in this order on Linux.
            plug dummy_udc.0 "$dir/flash-of-first" --serial 0000E100
            wait_for_nodes 1 10C4 1A22 || return 1
            unit="$scenario_unit2" plug dummy_udc.1 "$dir/flash" --serial 0000E101
        else
            # Listed first (hidapi lists in sysfs order): a bridge with no serial number, and a healthy unit.
            unit="" plug dummy_udc.0 "$dir/flash-of-first" --no-serial
            wait_for_nodes 1 10C4 1A22 || return 1
            plug dummy_udc.1 "$dir/flash" --serial 0000E101
        fi
        ;;
    esac
    wait_for_nodes "$scenario_bridges" 10C4 1A22 || return 1
    bridge_slot >"$dir/slot" || true  # none with no bridge
}

# Wine's services anew, so that winebus lists the devices present now rather than relying on the
# hotplug events it has followed so far. Its first command keeps standard output open: /dev/null.
restart_wine() {
    wineserver -k
    wineserver -w
    wineserver -p
    wine cmd /c exit </dev/null >/dev/null 2>&1
}

# Waits until Windows' HID API lists the scenario's bridges. Wine's hotplug has been seen to miss a
# device after many came and went: a restart of its services then finds it.
wait_for_windows_list() {
    local dir="$1" bridges="$2" try
    for try in 1 2; do
        (cd "$dir" && timeout 60 wine "$wait_bridge_exe" "$bridges" 20 </dev/null >/dev/null 2>"$dir/wait.err") && return 0
        log_now "$dir: Windows' HID API did not list $bridges bridge(s); $(ls /dev/hidraw* 2>&1 | tr '\n' ' ')"
        [ "$try" -eq 2 ] || restart_wine
    done
    return 1
}

# The bridge's bus as the kernel's USB monitor gives it to libpcap, from before the plug (so that the
# capture holds the device's descriptors) to after the unplug: DIR/bus.pcap.
capture=""
start_capture() {
    local dir="$1" tries=0
    [ -e /dev/usbmon0 ] || { log "no /dev/usbmon0: no capture"; return 0; }
    tcpdump -i usbmon0 -Z root -U -w "$dir/bus.pcap" </dev/null >/dev/null 2>"$dir/tcpdump.err" &
    capture=$!
    until file_holds "$dir/tcpdump.err" "listening on"; do
        tries=$((tries + 1))
        [ "$tries" -le 200 ] || { log "tcpdump did not start: $(cat "$dir/tcpdump.err")"; break; }
        pause 0.05
    done
}

stop_capture() {
    [ -n "$capture" ] || return 0
    kill -INT "$capture" 2>/dev/null
    wait "$capture" 2>/dev/null
    capture=""
}

# What each capture's note says of the machine, the same for every scenario of a run.
declare -A stack_of=(
    [linux]="hidapi $(dpkg-query -W -f='${Version}' libhidapi-hidraw0 2>/dev/null) over hidraw"
    [windows]="$(wine --version 2>/dev/null), its HID API over hidraw"
)
taken_on="$(date -u +%Y-%m-%d)"
kernel_release="$(uname -r)"

# What scripts/refresh-captures.sh takes into tests/captures: the capture, the run's streams and
# status, and a note of where it was taken, in $VORNIC_VM_SHARE/captures/PLATFORM/NAME.
keep_capture() {
    local platform="$1" name="$2" dir="$3" kept="$VORNIC_VM_SHARE/captures/$1/$2" program slot=""
    [ -s "$dir/bus.pcap" ] || return 0
    mkdir -p "$kept"
    cp "$dir/bus.pcap" "$dir/out" "$dir/err" "$dir/status" "$kept/"
    program="vornic-update $scenario_arguments"
    [ -z "$scenario_info" ] || program="vornic-info $scenario_info_arguments"
    program="${program% }"
    # Where the bridge hung, as the kernel names the port (under Wine too, which names none itself).
    read -r slot 2>/dev/null <"$dir/slot"
    cat >"$kept/note" <<NOTE
scenario: $name
build: $platform
program: $program
taken: $taken_on, commit ${VORNIC_VM_COMMIT:-unknown}, in the test machine of scripts/test-vm.sh
machine: QEMU, Debian kernel $kernel_release, dummy_hcd at full speed, the emulated unit's USB face
stack: ${stack_of[$platform]}
slot: $slot
capture: tcpdump -i usbmon0 (the kernel's USB monitor), from before the plug to after the unplug
NOTE
}

# A failing scenario leaves the face's trace (every report in and out, with its time) in the log.
report() {
    local platform="$1" name="$2" dir="$3" difference
    if difference="$("$build/vornic-scenario" check "$name" "$dir" "$platform")"; then
        echo "PASS $platform $name"
    else
        echo "FAIL $platform $name: $difference"
        log "---- $platform $name: the face's trace"
        sed -n 's/^trace //p' "$dir/face.log" >&2 2>/dev/null || log "(no face log)"
        log "---- end of trace"
    fi
}

run_scenario() {
    local platform="$1" name="$2" dir="$work/$1-$2" description
    # What the scenario table says of this one, in one program start: scenario_bridges, ... (for
    # the functions called from here too).
    description="$("$build/vornic-scenario" describe "$name")" || { echo "FAIL $platform $name: no such scenario"; return; }
    eval "local ${description//$'\n'/$'\n'local }"
    rm -rf "$dir"
    "$build/vornic-scenario" prepare "$name" "$dir"
    start_capture "$dir"
    if ! attach_scenario "$dir"; then
        unplug_all
        stop_capture
        echo "FAIL $platform $name: the emulated bridge did not appear"
        return
    fi
    local status=0 tool=("$build/vornic-update")
    # The Linux updater's peak memory (resident, KiB), for the full-size run's figures.
    [ "$platform" = linux ] && tool=(/usr/bin/time -q -f %M -o "$dir/peak-kb" "${tool[@]}")
    [ "$platform" = linux ] || tool=(wine "$windows_exe")
    # shellcheck disable=SC2206
    tool+=($scenario_arguments)
    if [ -n "$scenario_info" ]; then
        # vornic-info instead, with its arguments; a run without access to the node as user nobody.
        # shellcheck disable=SC2206
        if [ "$platform" = linux ]; then
            tool=("$build/vornic-info" $scenario_info_arguments)
        else
            tool=(wine "$windows_info_exe" $scenario_info_arguments)
        fi
        if [ -n "$scenario_unprivileged" ]; then
            tool=(setpriv --reuid=65534 --regid=65534 --clear-groups "${tool[@]}")
        fi
    fi
    if [ "$platform" = windows ]; then
        # Windows' own device list settles apart from the kernel's.
        if ! wait_for_windows_list "$dir" "$scenario_bridges"; then
            unplug_all
            stop_capture
            echo "FAIL $platform $name: Windows' HID API did not list the bridge: $(tail -n 1 "$dir/wait.err")"
            return
        fi
    fi
    local monitor=""
    if [ -r "$usbmon" ]; then
        cat "$usbmon" >"$dir/usbmon" &
        monitor=$!
    fi
    if [ -n "$scenario_second" ]; then
        # A second copy, started once the board has received the first copy's EnterBootloader.
        (cd "$dir" && timeout 180 "${tool[@]}" </dev/null >out 2>err; echo $? >status) &
        local first=$! waited=0 status2=0
        while [ ! -e "$dir/entered" ] && [ "$waited" -lt 600 ]; do sleep 0.1; waited=$((waited + 1)); done
        (cd "$dir" && timeout 180 "${tool[@]}" </dev/null >out2 2>err2) || status2=$?
        echo "$status2" >"$dir/status2"
        wait "$first"
    elif [ -n "$scenario_stall_ms" ]; then
        # A busy PC: the program is stopped for a while as the chip gets its first status request (the
        # face stops it then, while it waits for the answer, which the unit holds back); the script
        # lets it go on after the stall.
        (cd "$dir" && timeout 300 "${tool[@]}" </dev/null >out 2>err; echo $? >status) &
        local run=$! waited=0
        while [ ! -e "$dir/status-asked" ] && [ "$waited" -lt 3000 ]; do sleep 0.01; waited=$((waited + 1)); done
        sleep "$(echo "$scenario_stall_ms" | awk '{ printf "%.3f", $1 / 1000 }')"
        pkill -CONT -x vornic-update
        wait "$run"
    else
        local began="${EPOCHREALTIME/./}" took
        (cd "$dir" && timeout 300 "${tool[@]}" </dev/null >out 2>err) || status=$?
        took=$((${EPOCHREALTIME/./} - began))
        echo "$status" >"$dir/status"
        printf '%d.%03d\n' $((took / 1000000)) $((took % 1000000 / 1000)) >"$dir/seconds"
    fi
    [ -z "$monitor" ] || { kill "$monitor"; wait "$monitor" 2>/dev/null; }
    unplug_all
    stop_capture
    keep_capture "$platform" "$name" "$dir"
    report "$platform" "$name" "$dir"
    if [ -n "$scenario_measured" ]; then
        local figures
        if figures="$("$build/vornic-scenario" figures "$name" "$dir" "$(cat "$dir/seconds")" "$work/$platform-update-variant1")"; then
            echo "INFO $platform $figures"
        else
            echo "FAIL $platform $name-memory: $figures"
        fi
    fi
}

# The udev rule: the bridge's hidraw node carries "uaccess" and belongs to root:plugdev with mode
# 0660 (access over a remote login); another USB HID device's node has neither.
check_udev() {
    local name="$1" product="$2" want="$3" node tags owner tagged plugdev
    local dir="$work/udev-$name"
    mkdir -p "$dir"
    unit=""
    plug dummy_udc.0 "$dir/flash" --serial 0000E200 --product "0x$product"
    if ! wait_for_nodes 1 10C4 "$product"; then
        unplug_all
        echo "FAIL udev $name: no hidraw node for 10c4:$product"
        return
    fi
    node="$(hidraw_nodes 10C4 "$product")"
    tags="$(udevadm info --query=property --name="$node" | sed -n 's/^TAGS=//p')"
    owner="$(stat -c '%U:%G %a' "$node")"
    unplug_all
    case "$tags" in
    *:uaccess:*) tagged=yes ;;
    *) tagged=no ;;
    esac
    case "$owner" in
    "root:plugdev 660") plugdev=yes ;;
    *:plugdev* | *" 660") plugdev=partly ;;
    *) plugdev=no ;;
    esac
    if [ "$tagged" = "$want" ]; then
        echo "PASS udev $name-uaccess"
    else
        echo "FAIL udev $name-uaccess: $node has TAGS=\"$tags\""
    fi
    if [ "$plugdev" = "$want" ]; then
        echo "PASS udev $name-plugdev"
    else
        echo "FAIL udev $name-plugdev: $node is $owner"
    fi
}

# The USB face's power cycle (SIGHUP): the device leaves the bus and comes back as a new one, its
# board restarted from its flash. After a whole update (the image of update-variant1, version byte
# 5) vornic-info finds firmware 1.5; after an update cut off by the cable, the bootloader.
check_power_cycle() {
    local name="$1" faults="$2" want="$3" dir="$work/power-cycle-$1" face devnum waited=0 found
    rm -rf "$dir"
    "$build/vornic-scenario" prepare update-variant1 "$dir"
    unit="VORNIC_EMU_FAULTS=$faults"
    plug dummy_udc.0 "$dir/flash" --serial 0000E100
    face="${faces[-1]}"
    if ! wait_for_nodes 1 10C4 1A22; then
        unplug_all
        echo "FAIL power-cycle $name: the bridge did not appear"
        return
    fi
    devnum="$(cat /sys/bus/usb/devices/1-1/devnum)"
    (cd "$dir" && timeout 120 "$build/vornic-update" </dev/null >out 2>err) || true
    kill -HUP "$face"
    # A new device on the port: the device number moves on.
    while [ "$(cat /sys/bus/usb/devices/1-1/devnum 2>/dev/null)" = "$devnum" ] ||
        ! [ -e /sys/bus/usb/devices/1-1/devnum ]; do
        waited=$((waited + 1))
        [ "$waited" -le 300 ] || break
        sleep 0.1
    done
    wait_for_nodes 1 10C4 1A22 || true
    found="$(cd "$dir" && timeout 60 "$build/vornic-info" --json </dev/null 2>/dev/null | tr -d ' \n' |
        sed -n 's/.*"board":"\([a-z-]*\)","firmware":\("[0-9.]*"\|null\).*/\1 \2/p' | tr -d '"')"
    unplug_all
    if [ "$found" = "$want" ]; then
        echo "PASS linux power-cycle-$name"
    else
        echo "FAIL linux power-cycle-$name: after the power cycle vornic-info found \"$found\", not \"$want\""
    fi
}

# Waits up to SECONDS for FILE to hold a line with TEXT (a fixed string).
wait_for_text() {
    local file="$1" text="$2" seconds="$3" tries=0
    until file_holds "$file" "$text"; do
        tries=$((tries + 1))
        [ "$tries" -le $((seconds * 50)) ] || { log "$file: no \"$text\" within $seconds s"; return 1; }
        pause 0.02
    done
}

# Whether the board's FLASH file begins with IMAGE.
flash_holds() {
    cmp -s -n "$(stat -c %s "$2")" "$2" "$1"
}

# The station's images in DIR: DATA.bin (version 1.5) and DATA1.bin (version 1.9).
prepare_station() {
    rm -rf "$1"
    "$build/vornic-scenario" prepare update-variant1 "$1"
    "$build/vornic-scenario" prepare update-variant2 "$1"
}

# "PASS PLATFORM NAME", or "FAIL PLATFORM NAME: PROBLEM" when there is one.
verdict() {
    if [ -z "$3" ]; then
        echo "PASS $1 $2"
    else
        echo "FAIL $1 $2: $3"
    fi
}

# Waits for COUNT bridges to appear (under Wine, also in Windows' list of them); when they do not,
# unplugs them and says that the check NAME failed.
bridges_appear() {
    local platform="$1" name="$2" count="$3" dir="$4"
    if wait_for_nodes "$count" 10C4 1A22 && { [ "$platform" = linux ] || wait_for_windows_list "$dir" "$count"; }; then
        return 0
    fi
    unplug_all
    echo "FAIL $platform $name: the bridges did not appear"
    return 1
}

# vornic-station (Linux build) updates three units at once, one on each controller: one of each
# variant, and one unplugged while its image is written (its face ends at the first progress line).
# The two that finish are power-cycled (SIGHUP to their faces): the first comes back on the image's
# version and is confirmed; the second keeps its old firmware and is reported not confirmed.
check_station_three_units_linux() {
    local dir="$work/station-three" status=0 problem="" pid
    prepare_station "$dir"
    unit="VORNIC_EMU_VERSION=1.4" plug dummy_udc.0 "$dir/flash-1" --serial 0000E100
    unit="VORNIC_EMU_LATCH=0x8F VORNIC_EMU_FAULTS=keeps-old-firmware" plug dummy_udc.1 "$dir/flash-2" --serial 0000E101
    unit="VORNIC_EMU_VERSION=1.4" plug dummy_udc.2 "$dir/flash-3" --serial 0000E102
    bridges_appear linux station-three-units 3 "$dir" || return
    (cd "$dir" && exec timeout 300 "$build/vornic-station" --all --confirm-window 60 --log log.csv </dev/null >out 2>err) &
    pid=$!
    wait_for_text "$dir/out" "slot 3-1, serial 0000E102: 30 %" 60 && kill -TERM "${faces[2]}"
    wait_for_text "$dir/out" "slot 1-1, serial 0000E100: updated to" 60 && kill -HUP "${faces[0]}"
    wait_for_text "$dir/out" "slot 2-1, serial 0000E101: updated to" 60 && kill -HUP "${faces[1]}"
    wait "$pid" || status=$?
    unplug_all
    [ "$status" -eq 1 ] || problem="status $status, not 1: $(tail -n 2 "$dir/err" | tr '\n' ' ')"
    flash_holds "$dir/flash-1" "$dir/DATA.bin" || problem="${problem:+$problem; }the board on 1-1 does not hold DATA.bin"
    flash_holds "$dir/flash-2" "$dir/DATA1.bin" || problem="${problem:+$problem; }the board on 2-1 does not hold DATA1.bin"
    grep -q ',1-1,0000E100,1,1.4,1.5,.*,updated,confirmed,1.5,' "$dir/log.csv" ||
        problem="${problem:+$problem; }1-1 not confirmed"
    grep -q ',2-1,0000E101,2,1.4,1.9,.*,updated,other-version,1.4,' "$dir/log.csv" ||
        problem="${problem:+$problem; }2-1 not reported on its old version"
    grep -q ',3-1,0000E102,1,1.4,1.5,.*,failed,,,' "$dir/log.csv" ||
        problem="${problem:+$problem; }3-1, unplugged, not failed"
    verdict linux station-three-units "$problem"
}

# vornic-station --keep-going takes each unit as it is plugged in: it must show it within 2 s of
# its node appearing, update it, and confirm it after its power cycle; "quit" on its supervised
# input ends it. It runs as a user in plugdev, as at a bench: each node it meets (a unit plugged in,
# one back from its power cycle) is listed before udev has given it to plugdev, and the station,
# looking twice a second, sees each unit's port go empty and come back while that unit is confirmed.
# Each unit is taken once: one record each.
check_station_keep_going() {
    local dir="$work/station-keep-going" status=0 problem="" pid input n appeared shown
    prepare_station "$dir"
    chmod a+rwx "$dir"
    mkfifo "$dir/input"
    (cd "$dir" && exec timeout 300 setpriv --reuid=65534 --regid=65534 --groups=plugdev \
        "$build/vornic-station" --keep-going --yes --supervised --confirm-window 60 --log log.csv <input >out 2>err) &
    pid=$!
    exec {input}>"$dir/input"
    # Its images are shown once it has listed the bridges: from then on each unit is a new one.
    wait_for_text "$dir/out" "DATA1.bin (variant 2)" 30
    for n in 1 2; do
        unit="VORNIC_EMU_VERSION=1.4" plug "dummy_udc.$((n - 1))" "$dir/flash-$n" --serial "0000E10$n"
        wait_for_nodes "$n" 10C4 1A22 || problem="${problem:+$problem; }unit $n did not appear"
        appeared=$(date +%s%N)
        wait_for_text "$dir/out" "slot $n-1, serial 0000E10$n: plugged in." 10
        shown=$((($(date +%s%N) - appeared) / 1000000))
        [ "$shown" -le 2000 ] || problem="${problem:+$problem; }unit $n shown $shown ms after its node appeared"
        wait_for_text "$dir/out" "slot $n-1, serial 0000E10$n: updated to" 60 && kill -HUP "${faces[n - 1]}"
        wait_for_text "$dir/out" "slot $n-1, serial 0000E10$n: confirmed" 60
    done
    pause 1.5  # the station looks three times more: what it lists now must start nothing
    echo quit >&"$input"
    exec {input}>&-
    wait "$pid" || status=$?
    unplug_all
    [ "$status" -eq 0 ] || problem="${problem:+$problem; }status $status: $(tail -n 2 "$dir/err" | tr '\n' ' ')"
    for n in 1 2; do
        flash_holds "$dir/flash-$n" "$dir/DATA.bin" || problem="${problem:+$problem; }the board on $n-1 does not hold DATA.bin"
    done
    [ "$(grep -c ',updated,confirmed,1.5,' "$dir/log.csv" 2>/dev/null)" = 2 ] ||
        problem="${problem:+$problem; }the log has not two confirmed records"
    # One result each (beside the writing record each write leaves before it begins).
    [ "$(grep ',1-1,0000E101,' "$dir/log.csv" 2>/dev/null | grep -vc ',writing,'),$(grep ',2-1,0000E102,' "$dir/log.csv" 2>/dev/null | grep -vc ',writing,')" = 1,1 ] ||
        problem="${problem:+$problem; }a unit was taken more than once: $(tr '\n' ' ' <"$dir/log.csv" | tail -c 300)"
    verdict linux station-keep-going "$problem"
}

# vornic-station's output piped into a reader that closes early, in the middle of the transfers: the
# station goes on without its lines, both units are written whole and recorded (each with its
# writing record first), and its status is what it would have been.
check_station_closed_output() {
    local dir="$work/station-closed-output" status=0 problem="" n
    prepare_station "$dir"
    for n in 1 2; do
        unit="VORNIC_EMU_VERSION=1.4" plug "dummy_udc.$((n - 1))" "$dir/flash-$n" --serial "0000E10$n"
    done
    bridges_appear linux station-closed-output 2 "$dir" || return
    (cd "$dir" && { timeout 300 "$build/vornic-station" --all --no-confirm --log log.csv </dev/null 2>err
        echo $? >status; } | sed -n '/30 %/q')
    status="$(cat "$dir/status" 2>/dev/null)"
    unplug_all
    [ "$status" = 0 ] || problem="status $status, not 0: $(tail -n 2 "$dir/err" | tr '\n' ' ')"
    for n in 1 2; do
        flash_holds "$dir/flash-$n" "$dir/DATA.bin" || problem="${problem:+$problem; }the board on $n-1 does not hold DATA.bin"
        [ "$(grep -c ",$n-1,0000E10$n,1,1.4,1.5,DATA.bin,.*,writing," "$dir/log.csv" 2>/dev/null),$(grep -c ",$n-1,0000E10$n,1,1.4,1.5,DATA.bin,.*,updated,off," "$dir/log.csv" 2>/dev/null)" = 1,1 ] ||
            problem="${problem:+$problem; }$n-1 not recorded writing, then updated"
    done
    verdict linux station-closed-output "$problem"
}

# Two bridges of one batch share a serial: a choice by that serial is refused naming both slots, and
# a choice by slot writes that unit alone.
check_station_same_serial() {
    local dir="$work/station-same-serial" refused=0 status=0 problem=""
    prepare_station "$dir"
    unit="VORNIC_EMU_VERSION=1.4" plug dummy_udc.0 "$dir/flash-1" --serial 0000E1AA
    unit="VORNIC_EMU_VERSION=1.4" plug dummy_udc.1 "$dir/flash-2" --serial 0000E1AA
    bridges_appear linux station-same-serial 2 "$dir" || return
    (cd "$dir" && timeout 60 "$build/vornic-station" --serial 0000E1AA --log log.csv </dev/null >refused.out 2>refused.err) ||
        refused=$?
    (cd "$dir" && timeout 120 "$build/vornic-station" --slot 2-1 --no-confirm --log log.csv </dev/null >out 2>err) ||
        status=$?
    unplug_all
    [ "$refused" -eq 2 ] && grep -q "slots 1-1 and 2-1" "$dir/refused.err" ||
        problem="the shared serial was not refused naming both slots (status $refused)"
    [ "$status" -eq 0 ] || problem="${problem:+$problem; }status $status by slot"
    flash_holds "$dir/flash-2" "$dir/DATA.bin" || problem="${problem:+$problem; }the unit on 2-1 was not written"
    ! flash_holds "$dir/flash-1" "$dir/DATA.bin" || problem="${problem:+$problem; }the unit on 1-1 was written"
    verdict linux station-same-serial "$problem"
}

# vornic-station (Windows build, under Wine) updates three units at once, two of which share a
# serial: Wine names no ports, so those two are told apart by device path. Each flash must hold its
# image, and the log one record of each unit. Wine's hotplug does not bring a power-cycled device
# back reliably: the confirmation runs in the suite, and here the updates end at the instruction.
check_station_three_units_windows() {
    local dir="$work/station-three-windows" status=0 problem=""
    prepare_station "$dir"
    unit="VORNIC_EMU_VERSION=1.4" plug dummy_udc.0 "$dir/flash-1" --serial 0000E100
    unit="VORNIC_EMU_LATCH=0x8F" plug dummy_udc.1 "$dir/flash-2" --serial 0000E1AA
    unit="VORNIC_EMU_VERSION=1.4" plug dummy_udc.2 "$dir/flash-3" --serial 0000E1AA
    bridges_appear windows station-three-units 3 "$dir" || return
    (cd "$dir" && timeout 300 wine "$windows_station_exe" --all --no-confirm --log log.csv </dev/null >out 2>err) ||
        status=$?
    unplug_all
    [ "$status" -eq 0 ] || problem="status $status: $(tr -d '\r' <"$dir/err" | tail -n 2 | tr '\n' ' ')"
    flash_holds "$dir/flash-1" "$dir/DATA.bin" || problem="${problem:+$problem; }the board on dummy_udc.0 does not hold DATA.bin"
    flash_holds "$dir/flash-2" "$dir/DATA1.bin" || problem="${problem:+$problem; }the board on dummy_udc.1 does not hold DATA1.bin"
    flash_holds "$dir/flash-3" "$dir/DATA.bin" || problem="${problem:+$problem; }the board on dummy_udc.2 does not hold DATA.bin"
    [ "$(grep ',updated,off,' "$dir/log.csv" 2>/dev/null | cut -d, -f4 | sort -u | wc -l)" = 3 ] ||
        problem="${problem:+$problem; }the log has not three updated records in three slots"
    verdict windows station-three-units "$problem"
}

# Not among the checks (scripts/benchmark-station.sh runs it through VORNIC_VM_ONLY): one unit
# updated alone, then three at once, on the real clock; prints "BENCH <platform> ..." with the ratio
# and the machine's load.
check_station_benchmark() {
    local platform="$1" dir="$work/station-benchmark-$1" station=("$build/vornic-station") n u start ms=()
    [ "$platform" = linux ] || station=(wine "$windows_station_exe")
    rm -rf "$dir"
    python3 "$VORNIC_REPO/scripts/bench-image.py" "$dir" "${VORNIC_BENCH_BLOCKS:-40}"
    for n in 1 3; do
        for u in $(seq "$n"); do
            unit="VORNIC_EMU_VERSION=1.4" plug "dummy_udc.$((u - 1))" "$dir/flash-$n-$u" --serial "0000E1B$u"
        done
        bridges_appear "$platform" station-benchmark "$n" "$dir" || return
        local load="$(cut -d' ' -f1-3 /proc/loadavg)"
        start=$(date +%s%N)
        (cd "$dir" && timeout 900 "${station[@]}" --all --no-confirm --log "log-$n.csv" </dev/null >"out-$n" 2>&1) ||
            echo "FAIL $platform station-benchmark: N=$n ended with status $?"
        ms[n]=$((($(date +%s%N) - start) / 1000000))
        unplug_all
        echo "BENCH $platform N=$n ${ms[n]} ms, load before the run $load"
    done
    echo "BENCH $platform N=3 against N=1: $(awk -v a="${ms[3]}" -v b="${ms[1]}" 'BEGIN { printf "%.3f", a / b }')"
}

# What the host sees of the bridge's USB face (the kernel sets bcdUSB and the endpoint numbers).
record_lsusb() {
    unit=""
    plug dummy_udc.0 "$work/lsusb-flash" --serial 0000E300
    if wait_for_nodes 1 10C4 1A22; then
        log "---- lsusb -v -d 10c4:1a22"
        lsusb -v -d 10c4:1a22 >&2 2>/dev/null || log "(lsusb failed)"
        log "---- end of lsusb"
    fi
    unplug_all
}

# Windows' HID API computes the input, output and feature report lengths from the report
# descriptor; a genuine chip's give 64 each. vornic-info --timing reports them as Windows gives them.
check_report_lengths() {
    local dir="$work/windows-report-lengths" lengths
    mkdir -p "$dir"
    unit=""
    plug dummy_udc.0 "$dir/flash" --serial 0000E400
    if ! wait_for_nodes 1 10C4 1A22 || ! wait_for_windows_list "$dir" 1; then
        unplug_all
        echo "FAIL windows report-lengths: the bridge was not listed"
        return
    fi
    lengths="$(cd "$dir" && timeout 120 wine "$windows_info_exe" --timing --json </dev/null 2>"$dir/err" | tr -d '\r' |
        sed -n 's/.*"\(input\|output\|feature\)ReportLength": \([0-9]*\).*/\1 \2/p' | tr '\n' ' ')"
    lengths="${lengths% }"
    unplug_all
    if [ "$lengths" = "input 64 output 64 feature 64" ]; then
        echo "PASS windows report-lengths"
    else
        echo "FAIL windows report-lengths: got \"$lengths\" $(tail -n 1 "$dir/err")"
    fi
}

# VORNIC_VM_ONLY="platform:name ..." (a wrapper scenario script sets it) runs just those scenarios,
# VORNIC_VM_REPEAT times each (default 1). A name with a check of its own (station-keep-going runs
# check_station_keep_going, or check_station_three_units_linux for linux:station-three-units) runs
# that check.
if [ -n "${VORNIC_VM_ONLY:-}" ]; then
    for entry in $VORNIC_VM_ONLY; do
        platform="${entry%%:*}" name="${entry#*:}"
        check="check_${name//-/_}"
        declare -F "${check}_$platform" >/dev/null && check="${check}_$platform"
        for _ in $(seq "${VORNIC_VM_REPEAT:-1}"); do
            log_now "$platform $name"
            if declare -F "$check" >/dev/null; then
                "$check" "$platform"
            else
                run_scenario "$platform" "$name"
            fi
        done
    done
    exit 0
fi

record_lsusb
check_udev bridge-node 1A22 yes
check_udev other-hid-device 1A23 no

for name in $("$build/vornic-scenario" list); do
    log_now "linux $name"
    run_scenario linux "$name"
done
check_power_cycle after-update "" "running 1.5"
check_station_three_units_linux
check_station_keep_going
check_station_closed_output
check_station_same_serial
check_power_cycle after-pulled-cable pull-cable-at=40 "bootloader null"

if [ -f "$windows_exe" ]; then
    # A clean start after the Linux runs' many devices.
    restart_wine
    check_report_lengths
    check_station_three_units_windows
    # Three units came and went at once: after that, Wine's hotplug has been seen to hand the next
    # bridge's answers to nobody. The scenarios start on Wine's services anew.
    restart_wine
    for name in $("$build/vornic-scenario" list windows); do
        log_now "windows $name"
        run_scenario windows "$name"
    done
else
    echo "FAIL windows all: $windows_exe is missing"
fi
