#!/usr/bin/env bash
# Builds a corpus of microcontroller images to measure the image rule against: programs linked from
# the C libraries Debian ships for Cortex-M (newlib) and AVR (avr-libc), laid out as a linker lays
# out a flash image (vector table, then code, constant tables and strings, then initialised data),
# each with the offsets where its functions start. Then sweeps every image the rule could meet in
# them: every version byte 0 to 255 in front of windows of 1 to 64 bytes, block edges, powers of two
# and 255 blocks, from the start of the program and of every function.
#
# Usage: scripts/firmware-corpus.sh [FOLDER]    the whole corpus (default build/firmware-corpus) and
#                                               its sweep, with the bounds for random data; a minute
#        scripts/firmware-corpus.sh --sample    remakes tests/firmware_sample/, the part of it that
#                                               the suite sweeps on every run (tests/firmware_sample/README.md)
# The whole sweep is not part of CI.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/setup.sh
vornic_install_missing ${vornic_needs[firmware-corpus]}

# The sample: one program of 40 objects for each of three cores, from the parts of the libraries
# whose licences ask no more than their notice beside them (fdlibm's of newlib's libm, avr-libc's).
sample=false
if [ "${1:-}" = --sample ]; then
    sample=true
    set -- tests/firmware_sample
fi
out="$(realpath -m "${1:-build/firmware-corpus}")"
if $sample; then
    rm -f "$out"/*.bin "$out"/*.starts
else
    rm -rf "$out"
fi
mkdir -p "$out"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# A Cortex-M image: the initial stack pointer and 47 handler addresses, then the sections in order.
cat > "$work/cortex-m.ld" <<'EOF'
SECTIONS {
  . = 0;
  .isr_vector : {
    LONG(0x20005000) LONG(reset | 1) LONG(nmi | 1) LONG(fault | 1)
    LONG(fault | 1) LONG(fault | 1) LONG(fault | 1) LONG(0) LONG(0) LONG(0) LONG(0)
    LONG(other | 1) LONG(other | 1) LONG(0) LONG(other | 1) LONG(tick | 1)
    LONG(other | 1) LONG(other | 1) LONG(other | 1) LONG(other | 1) LONG(other | 1) LONG(other | 1)
    LONG(other | 1) LONG(other | 1) LONG(other | 1) LONG(other | 1) LONG(other | 1) LONG(other | 1)
    LONG(other | 1) LONG(other | 1) LONG(other | 1) LONG(other | 1) LONG(other | 1) LONG(other | 1)
    LONG(other | 1) LONG(other | 1) LONG(other | 1) LONG(other | 1) LONG(other | 1) LONG(other | 1)
    LONG(other | 1) LONG(other | 1) LONG(other | 1) LONG(other | 1) LONG(other | 1) LONG(other | 1)
    LONG(other | 1) LONG(other | 1)
  }
  .text : { reset = .; *(.text .text.*) nmi = . - 8; fault = . - 6; other = . - 4; tick = . - 2; }
  .rodata : { *(.rodata .rodata.*) }
  .data : { *(.data .data.*) }
  /DISCARD/ : { *(.ARM.exidx* .ARM.extab* .comment .ARM.attributes) }
}
EOF

# `link_programs NAME LINK READELF OBJCOPY OBJECTS...`: the objects in a fixed shuffled order, linked 40
# at a time into one program each, and all of them into one more.
link_programs() {
    local name="$1" link="$2" readelf="$3" objcopy="$4"
    shift 4
    local objects
    mapfile -t objects < <(printf '%s\n' "$@" | shuf --random-source=<(yes 20261213))
    local count=0
    for ((at = 0; at < ${#objects[@]}; at += 40)); do
        link_program "$out/$name-$((count += 1))" "${objects[@]:at:40}"
        $sample && return 0
    done
    link_program "$out/$name-all" "${objects[@]}"
}

# `link_program PROGRAM OBJECTS...`, with `link`, `readelf` and `objcopy` of the caller.
link_program() {
    local program="$1"
    shift
    # Calls to what the objects do not hold resolve to address 0, as in a partial link.
    $link --unresolved-symbols=ignore-all --noinhibit-exec --allow-multiple-definition \
        -o "$program.elf" "$@" >/dev/null 2>&1 || true
    [ -s "$program.elf" ] || { rm -f "$program.elf"; return 0; }
    $objcopy "$program.elf" "$program.bin"
    chmod 644 "$program.bin"
    # Function starts: symbols of functions (tables and strings in flash have labels too), the
    # Thumb bit cleared.
    $readelf -sW "$program.elf" | awk '$4 == "FUNC" { print $2 }' |
        while read -r value; do echo $((0x$value - 0x$value % 2)); done | sort -nu > "$program.starts"
    rm "$program.elf"
}

arm_archs=(v6-m/nofp v7-m/nofp v7e-m+fp/hard v8-m.main/nofp)
avr_devices=(avr25:attiny85 avr5:atmega328p avr6:atmega2560 avrxmega2:atxmega32a4)
$sample && arm_archs=(v7-m/nofp) avr_devices=(avr25:attiny85 avr5:atmega328p)
for arch in "${arm_archs[@]}"; do
    dir="$work/arm-${arch//\//-}"
    mkdir -p "$dir"
    (cd "$dir" && for lib in libc libm; do
        mkdir -p "$lib" && (cd "$lib" && ar x "/usr/lib/arm-none-eabi/lib/thumb/$arch/$lib.a")
    done)
    objects=("$dir"/lib*/*.o)
    # The sample: fdlibm, the double and float functions of libm (e_, k_, s_, w_, ef_, kf_, sf_, wf_).
    $sample && objects=("$dir"/libm/lib_a-[eksw]_*.o "$dir"/libm/lib_a-[eksw]f_*.o)
    # Left out: what calls newlib's error helpers, hidden symbols that a partial link cannot leave open.
    calling="$(arm-none-eabi-nm -A -u "${objects[@]}" | awk '$NF ~ /^__math_/ { sub(/:$/, "", $1); print $1 }')"
    mapfile -t objects < <(printf '%s\n' "${objects[@]}" | grep -vxF -e "${calling:-/}")
    link_programs "cortex-m-${arch//\//-}" "arm-none-eabi-ld -T $work/cortex-m.ld" arm-none-eabi-readelf \
        "arm-none-eabi-objcopy -O binary" "${objects[@]}"
done

# An AVR image: the device's vector table (its start-up object), then the program as avr-ld lays it.
for device in "${avr_devices[@]}"; do
    arch="${device%%:*}" mcu="${device#*:}"
    dir="$work/avr-$arch"
    mkdir -p "$dir"
    (cd "$dir" && for lib in libc libm; do
        mkdir -p "$lib" && (cd "$lib" && ar x "/usr/lib/avr/lib/$arch/$lib.a")
    done)
    link_programs "avr-$mcu" "avr-ld -m $arch /usr/lib/avr/lib/$arch/crt$mcu.o" avr-readelf \
        "avr-objcopy -O binary -j .vectors -j .text -j .data" "$dir"/lib*/*.o
done

echo "corpus: $(ls "$out"/*.bin | wc -l) programs, $(cat "$out"/*.bin | wc -c) bytes in $out"
$sample && exit 0

cmake --preset default >/dev/null
cmake --build --preset default --target vornic-firmware-sweep >/dev/null
build/tests/vornic-firmware-sweep "$out"
