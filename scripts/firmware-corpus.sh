#!/usr/bin/env bash
# Builds a corpus of microcontroller images to measure the image rule against: programs linked from
# the C libraries Debian ships for Cortex-M (newlib) and AVR (avr-libc), and 8051 programs compiled
# with SDCC and its libraries, laid out as a linker lays
# out a flash image (vector table, then code, constant tables and strings, then initialised data),
# each with the offsets where its functions start. Then sweeps every image the rule could meet in
# them: every version byte 0 to 255 in front of windows of every size from 1 to 1024 bytes, block
# edges, powers of two and 255 blocks, as they are and padded with 0xFF and 0x00, from the start of
# the program and of every function; and measures the longest run of text bytes and how densely the
# programs read as UTF-16 or UTF-32 hold blanks and line ends.
#
# Usage: scripts/firmware-corpus.sh [FOLDER]    the whole corpus (default build/firmware-corpus) and
#                                               its sweep, with the bounds for random data; about
#                                               an hour of CPU time, on every core
#        scripts/firmware-corpus.sh --sample    remakes tests/firmware_sample/, the part of it that
#                                               the suite sweeps on every run (tests/firmware_sample/README.md)
# The whole sweep is not part of CI.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/setup.sh
vornic_install_missing ${vornic_needs[firmware-corpus]}

# The sample: one program of 40 objects for each of three cores, from the parts of the libraries
# whose licences ask no more than their notice beside them (fdlibm's of newlib's libm, avr-libc's),
# and the 8051 board program, written here and built without SDCC's libraries.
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

# 8051 images: programs compiled with SDCC for the medium and large memory models, a board's own
# and three linked with SDCC's libraries (floating point, printf, strings, long arithmetic), laid out from address 0 (the
# reset and interrupt vectors, then code and constants), with their functions' starts from the map.
mkdir -p "$work/mcs51"
cat > "$work/mcs51/maths.c" <<'EOF_C'
#include <math.h>
#include <stdlib.h>
volatile float input = 1.5f, output;
volatile long number = 123456;
void main(void) {
    float x = input;
    x = sinf(x) + cosf(x) + tanf(x) + sqrtf(x) + expf(x) + logf(x) + log10f(x) + atanf(x) + atan2f(x, 2.0f);
    x += powf(x, 1.5f) + asinf(0.5f) + acosf(0.5f) + sinhf(x) + coshf(x) + tanhf(x) + floorf(x) + ceilf(x);
    output = x + (float)(number * 7 / 3 % 5) + (float)labs(number);
}
EOF_C
cat > "$work/mcs51/text.c" <<'EOF_C'
#include <ctype.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
char line[64];
volatile long counter = 42;
int putchar(int c) { line[0] = (char)c; return c; }
void main(void) {
    sprintf(line, "%ld units, %d%% done", counter, 50);
    counter += strtol(line, 0, 10) + atoi(line + 3) + (long)atof(line);
    memmove(line, line + 1, 10);
    strcat(line, "ok");
    counter += strlen(line) + strcmp(line, "a") + isalpha(line[0]) + toupper(line[1]);
    printf("%s %lu\n", line, (unsigned long)counter);
    puts(strchr(line, 'o'));
}
EOF_C
cat > "$work/mcs51/control.c" <<'EOF_C'
#include <8051.h>
#include <string.h>
#include <stdlib.h>
volatile unsigned char ticks, state;
unsigned char buffer[32];
void timer0(void) __interrupt(1) { ++ticks; }
void serial(void) __interrupt(4) { if (RI) { RI = 0; buffer[state++ & 31] = SBUF; } }
static unsigned int checksum(const unsigned char *p, unsigned char n) {
    unsigned int sum = 0;
    while (n--) sum = (sum << 1 | sum >> 15) ^ *p++;
    return sum;
}
void main(void) {
    TMOD = 0x21; TH1 = 0xFD; SCON = 0x50; TR1 = 1; TR0 = 1; ET0 = 1; ES = 1; EA = 1;
    for (;;) {
        if (state >= 16) {
            unsigned int sum = checksum(buffer, 16);
            P1 = (unsigned char)(sum ^ (sum >> 8));
            memset(buffer, 0, sizeof buffer);
            state = (unsigned char)(rand() & 7);
        }
        P2 = ticks;
    }
}
EOF_C
cat > "$work/mcs51/board.c" <<'EOF_C'
/* A board's own firmware, without SDCC's libraries: a serial command loop with a CRC table, a
   message table and a timer, as small 8051 boards run. */
#include <8051.h>
static __code const unsigned char crc8[256] = {
#define R(n) (unsigned char)((n) * 7 ^ (n) >> 3 ^ 0x31)
#define R8(n) R(n), R(n + 1), R(n + 2), R(n + 3), R(n + 4), R(n + 5), R(n + 6), R(n + 7)
#define R64(n) R8(n), R8(n + 8), R8(n + 16), R8(n + 24), R8(n + 32), R8(n + 40), R8(n + 48), R8(n + 56)
    R64(0), R64(64), R64(128), R64(192)
};
static __code const char *const messages[] = {"VORNIC ready\r\n", "bad command\r\n", "checksum error\r\n",
                                              "version 1.5\r\n"};
volatile unsigned char ticks, head, tail, state;
unsigned char __xdata ring[32];
void timer0(void) __interrupt(1) { ++ticks; }
void serial(void) __interrupt(4) {
    if (RI) { RI = 0; ring[head++ & 31] = SBUF; }
    if (TI) TI = 0;
}
static void send(const char *text) {
    while (*text) { SBUF = *text++; while (!TI) ; TI = 0; }
}
static unsigned char crc(unsigned char from, unsigned char count) {
    unsigned char c = 0;
    while (count--) c = crc8[c ^ ring[from++ & 31]];
    return c;
}
void main(void) {
    TMOD = 0x21; TH1 = 0xFD; SCON = 0x50; TR1 = 1; TR0 = 1; ET0 = 1; ES = 1; EA = 1;
    send(messages[0]);
    for (;;) {
        if ((unsigned char)(head - tail) >= 4) {
            unsigned char command = ring[tail & 31];
            if (crc(tail, 3) != ring[(tail + 3) & 31]) send(messages[2]);
            else if (command == 'V') send(messages[3]);
            else if (command == 'P') P1 = ring[(tail + 1) & 31];
            else send(messages[1]);
            tail += 4;
        }
        P2 = ticks;
    }
}
EOF_C
programs=(board maths text control)
$sample && programs=(board)
for model in medium large; do
    for program in "${programs[@]}"; do
        (cd "$work/mcs51" && rm -f "$program".ihx &&
            sdcc -mmcs51 "--model-$model" -o "$program-$model.ihx" "$program.c" >/dev/null 2>&1 &&
            makebin -p "$program-$model.ihx" "$out/mcs51-$program-$model.bin")
        # Function starts: the global code symbols of the map, below the image's end.
        size=$(stat -c %s "$out/mcs51-$program-$model.bin")
        awk '$1 == "C:" && $3 !~ /^[sl]_/ { print $2 }' "$work/mcs51/$program-$model.map" |
            while read -r hex; do
                [ $((16#$hex)) -lt "$size" ] && echo $((16#$hex))
            done | sort -nu > "$out/mcs51-$program-$model.starts"
    done
    $sample && break
done

echo "corpus: $(ls "$out"/*.bin | wc -l) programs, $(cat "$out"/*.bin | wc -c) bytes in $out"
$sample && exit 0

cmake --preset default >/dev/null
cmake --build --preset default --target vornic-firmware-sweep >/dev/null
build/tests/vornic-firmware-sweep "$out"
