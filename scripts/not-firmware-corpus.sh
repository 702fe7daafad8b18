#!/usr/bin/env bash
# Makes tests/not_firmware/: files that are plainly not firmware, saved under the image's name by
# mistake, which the suite reads on every run and must refuse, each with nothing sent.
#   text/ENCODING/LANGUAGE-KIND.txt   the texts of tests/not_firmware/texts.txt (a readme, an error
#                                     message, a release note in some 25 languages), converted by
#                                     iconv into every encoding that can hold them
#   kinds/                            one file of every kind the image rule refuses, made by the
#                                     tool that makes it on a PC (Debian's image converters,
#                                     archivers, assemblers and compilers) or, where no Debian tool
#                                     writes the format, from its published layout; and the
#                                     near-text files that once reached a board (kinds.tsv names
#                                     each file's kind as vornic-info shows it)
# Usage: scripts/not-firmware-corpus.sh   (not part of CI: its output is checked in)
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/setup.sh
vornic_install_missing libc-bin gzip bzip2 xz-utils zstd zip tar 7zip gcab lz4 cpio binutils nasm icoutils \
    g++-mingw-w64-x86-64-posix clang llvm-14 imagemagick libheif-examples libavif-bin qpdf msitools dfu-util \
    dpkg-dev python3

out=tests/not_firmware
rm -rf "$out/text" "$out/kinds"
mkdir -p "$out/text" "$out/kinds"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# The texts, one file each, from the "@@ LANGUAGE KIND" lines of texts.txt.
awk -v dir="$work" '/^@@ / { file = dir "/" $2 "-" $3 ".txt"; next } { print > file }' "$out/texts.txt"
mkdir -p "$work/joined"

# Windows' code pages, DOS's and UTF-16 LE as Windows writes them, with CR LF; the rest with LF.
eight_bit=(WINDOWS-1250 WINDOWS-1251 WINDOWS-1252 WINDOWS-1253 WINDOWS-1254 WINDOWS-1255 WINDOWS-1256
    WINDOWS-1257 WINDOWS-1258 ISO-8859-1 ISO-8859-2 ISO-8859-3 ISO-8859-4 ISO-8859-5 ISO-8859-6
    ISO-8859-7 ISO-8859-8 ISO-8859-9 ISO-8859-10 ISO-8859-11 ISO-8859-13 ISO-8859-14 ISO-8859-15
    ISO-8859-16 CP437 CP850 CP866 KOI8-R KOI8-U)
multibyte=(SHIFT_JIS EUC-JP GB2312 GBK GB18030 BIG5 EUC-KR UTF-8)
crlf() { case "$1" in WINDOWS-* | CP* | SHIFT_JIS | UTF-16LE*) return 0 ;; *) return 1 ;; esac; }

# `encode TEXT ENCODING NAME [MARK]`: TEXT into ENCODING, with MARK (printf's escapes) in front; left
# out when the encoding cannot hold the text.
encode() {
    local text="$1" encoding="$2" name="$3" mark="${4:-}" source="$1"
    if crlf "$name"; then
        source="$work/crlf"
        sed 's/$/\r/' "$text" > "$source"
    fi
    iconv -f UTF-8 -t "$encoding" "$source" > "$work/converted" 2>/dev/null || return 0
    mkdir -p "$out/text/$name"
    { printf "$mark"; cat "$work/converted"; } > "$out/text/$name/$(basename "$text")"
}

for text in "$work"/*.txt; do
    language="$(basename "$text" | cut -d- -f1)"
    for encoding in "${eight_bit[@]}" "${multibyte[@]}"; do
        # English is ASCII, the same bytes in every encoding but the wide ones: once is enough.
        [ "$language" = en ] && [ "$encoding" != UTF-8 ] && [ "$encoding" != WINDOWS-1252 ] && continue
        encode "$text" "$encoding" "$encoding"
    done
    encode "$text" UTF-16LE UTF-16LE-MARKED '\377\376'
    encode "$text" UTF-16BE UTF-16BE-MARKED '\376\377'
    encode "$text" UTF-32LE UTF-32LE-MARKED '\377\376\0\0'
    encode "$text" UTF-32BE UTF-32BE-MARKED '\0\0\376\377'
done
# Without a mark, wide text is told from 512 bytes: each language's texts together, one file.
for language in $(ls "$work"/*.txt | xargs -n1 basename | cut -d- -f1 | sort -u); do
    cat "$work/$language"-*.txt > "$work/joined/$language-texts.txt"
    for encoding in UTF-16LE UTF-16BE UTF-32LE UTF-32BE; do
        encode "$work/joined/$language-texts.txt" "$encoding" "$encoding"
    done
done
find "$out/text" -type d -empty -delete

# One file of every kind: `kind FILE KIND` records it in kinds.tsv.
kinds="$out/kinds/kinds.tsv"
printf 'file\tkind\n' > "$kinds"
kind() { printf '%s\t%s\n' "$1" "$2" >> "$kinds"; }
k="$out/kinds"
head -c 3000 /dev/urandom > "$work/payload.bin"
# `made FILE KIND COMMAND...`: the command, run in the work folder, makes FILE there.
made() {
    local file="$1" what="$2"
    shift 2
    (cd "$work" && "$@" >/dev/null 2>&1) || { echo "could not make $file: $*" >&2; exit 1; }
    cp "$work/$file" "$k/$file"
    kind "$file" "$what"
}
# Archives and compressed files, as their tools write them.
made payload.bin.gz "a gzip archive" gzip -kn payload.bin
made payload.bin.bz2 "a bzip2 archive" bzip2 -k payload.bin
made payload.bin.xz "an xz archive" xz -k payload.bin
made payload.bin.zst "a zstd archive" zstd -q payload.bin
made payload.bin.lz4 "an lz4 archive" lz4 -q payload.bin payload.bin.lz4
made payload.bin.lzma "an lzma archive" xz -k --format=lzma payload.bin
made payload.zip "a zip archive" zip -qX payload.zip payload.bin
made payload.7z "a 7z archive" 7zz a -bso0 -bsp0 payload.7z payload.bin
made payload.tar "a tar archive" tar --mtime=@0 --owner=0 --group=0 -cf payload.tar payload.bin
made payload-v7.tar "a tar archive" tar --format=v7 --mtime=@0 --owner=0 --group=0 -cf payload-v7.tar payload.bin
made payload-legacy.lz4 "an lz4 archive" lz4 -q -l payload.bin payload-legacy.lz4
made payload-thin.a "a Debian package or ar archive (.deb, .a)" ar rcT payload-thin.a payload.bin
made payload.cab "a cabinet (.cab) archive" gcab -c payload.cab payload.bin
made payload.a "a Debian package or ar archive (.deb, .a)" ar rcD payload.a payload.bin
made payload.cpio "a cpio archive" sh -c 'echo payload.bin | cpio -o -H newc --quiet > payload.cpio'
made payload-odc.cpio "a cpio archive" sh -c 'echo payload.bin | cpio -o -H odc --quiet > payload-odc.cpio'
mkdir -p "$work/package/DEBIAN"
printf 'Package: vornic-sample\nVersion: 1.0\nArchitecture: all\nMaintainer: Sample <sample@example.com>\nDescription: A sample\n' \
    > "$work/package/DEBIAN/control"
made package.deb "a Debian package or ar archive (.deb, .a)" dpkg-deb --root-owner-group -Zxz -b package package.deb
# RAR: no free tool writes it; a RAR 5 archive's signature, main header and end header, from the
# format's published layout (each header: CRC-32, size, type, flags as variable-length integers).
python3 - "$work/empty.rar" <<'EOF_PY'
import sys, zlib
def header(kind, flags, extra=b""):
    body = bytes([kind, flags]) + extra
    body = bytes([len(body)]) + body
    return zlib.crc32(body).to_bytes(4, "little") + body
open(sys.argv[1], "wb").write(b"Rar!\x1a\x07\x01\x00" + header(1, 0, b"\x00") + header(5, 0, b"\x00"))
EOF_PY
cp "$work/empty.rar" "$k/" && kind empty.rar "a RAR archive"

# Programs: assembled and linked without any C library, so that nothing but this script's own code
# is in them.
cat > "$work/hello.asm" <<'EOF_ASM'
bits 64
global _start
global start
section .text
_start:
start:
    mov eax, 60
    xor edi, edi
    syscall
EOF_ASM
made hello.elf "a Linux program (ELF)" sh -c 'nasm -f elf64 hello.asm -o hello.o && ld -s -o hello.elf hello.o'
made hello.exe "a Windows program (.exe or .dll)" sh -c 'nasm -f win64 hello.asm -o hello.obj &&
    x86_64-w64-mingw32-ld -s -e start -o hello.exe hello.obj'
cat > "$work/dos.asm" <<'EOF_ASM'
; A DOS program with its MZ header written out, as DOS assemblers lay it: 32 bytes of header, no
; relocations, then code that prints a line and ends.
bits 16
org 0
header:
    db "MZ"
    dw (end - header) % 512            ; bytes in the last page
    dw (end - header + 511) / 512      ; pages
    dw 0                   ; relocations
    dw 2                   ; header paragraphs
    dw 0, 0xFFFF           ; least and most extra paragraphs
    dw 0, 0x100            ; initial SS:SP
    dw 0                   ; checksum
    dw 0, 0                ; initial IP, CS
    dw 0x1C                ; relocation table
    dw 0                   ; overlay
    times 32 - ($ - header) db 0
code:
    push cs
    pop ds
    mov dx, message - code
    mov ah, 9
    int 0x21
    mov ax, 0x4C00
    int 0x21
message:
    db "Hello from DOS", 13, 10, "$"
end:
EOF_ASM
made hello-dos.exe "a DOS program (.exe)" nasm -f bin dos.asm -o hello-dos.exe
printf 'int answer(void) { return 42; }\n' > "$work/answer.c"
made answer-x86_64.o "a macOS program (Mach-O)" clang -target x86_64-apple-macos11 -c answer.c -o answer-x86_64.o
made answer-arm64.o "a macOS program (Mach-O)" clang -target arm64-apple-macos11 -c answer.c -o answer-arm64.o
made answer-universal.o "a macOS program (Mach-O)" llvm-lipo-14 -create answer-x86_64.o answer-arm64.o \
    -output answer-universal.o

# Documents, shortcuts and what a Mac leaves beside a copied file.
made empty.pdf "a PDF document" qpdf --empty empty.pdf
printf 'Property\tValue\ns72\tl0\nProperty\tProperty\nProductName\tVornic Sample\n' > "$work/Property.idt"
made sample.msi "an Office document or Windows installer (.doc, .xls, .msi)" msibuild sample.msi -i Property.idt
# A Windows shortcut to C:\DATA.bin, from the shell link format's published layout: the header
# (its size, the class identifier, flags for a link target's ID list), an ID list of the target's
# path, and no string data.
python3 - "$work/DATA.bin.lnk" <<'EOF_PY'
import struct, sys
def item(data):
    return struct.pack("<H", len(data) + 2) + data
ids = item(b"\x2f" + b"C:\\" + b"\0" * 19) + item(b"\x32\0" + struct.pack("<I", 130560) + b"\0" * 8 + b"DATA.bin\0")
header = struct.pack("<I16sIIQQQIIIHH8s", 0x4C, bytes.fromhex("0114020000000000c000000000000046"), 0x1, 0x20, 0, 0, 0,
                     130560, 0, 1, 0, 0, b"\0" * 8)
open(sys.argv[1], "wb").write(header + struct.pack("<H", len(ids) + 2) + ids + b"\0\0" + b"\0\0\0\0")
EOF_PY
cp "$work/DATA.bin.lnk" "$k/" && kind DATA.bin.lnk "a Windows shortcut (.lnk)"
# The AppleDouble file macOS writes as ._DATA.bin on a disk without its own metadata, from the
# format's published layout: the header, two entries (Finder info, resource fork), the Finder info.
python3 - "$work/._DATA.bin" <<'EOF_PY'
import struct, sys
finder = b"BINA????" + b"\0" * 24
entries = struct.pack(">III", 9, 50, len(finder)) + struct.pack(">III", 2, 50 + len(finder), 0)
open(sys.argv[1], "wb").write(struct.pack(">II16sH", 0x00051607, 0x00020000, b"Mac OS X        ", 2) + entries + finder)
EOF_PY
cp "$work/._DATA.bin" "$k/" && kind ._DATA.bin "a macOS companion file (._ AppleDouble)"

# Pictures, as a camera, a phone, a browser or a screenshot tool saves them, from one made here, by
# Debian's ImageMagick (named by its path: another `convert` may come first on the PATH).
export convert=/usr/bin/convert
made picture.png "a PNG picture" "$convert" -size 24x16 gradient:navy-orange picture.png
made picture.jpg "a JPEG picture" "$convert" picture.png picture.jpg
made picture-cmyk.jpg "a JPEG picture" "$convert" picture.png -colorspace CMYK picture-cmyk.jpg
# Without its JFIF segment the quantisation table comes at once, as some cameras save it.
made picture-tables.jpg "a JPEG picture" sh -c '"$convert" picture.png -strip jfif.jpg && python3 -c "
import sys
b = open(sys.argv[1], \"rb\").read()
assert b[3] == 0xE0
open(sys.argv[2], \"wb\").write(b[:2] + b[4 + int.from_bytes(b[4:6], \"big\"):])" jfif.jpg picture-tables.jpg'
made picture.gif "a GIF picture" "$convert" picture.png picture.gif
made picture.bmp "a BMP picture" "$convert" picture.png picture.bmp
made picture-v3.bmp "a BMP picture" "$convert" picture.png BMP3:picture-v3.bmp
made picture.tif "a TIFF picture" "$convert" picture.png -endian LSB picture.tif
made picture-mm.tif "a TIFF picture" "$convert" picture.png -endian MSB picture-mm.tif
made picture.webp "a WebP picture" "$convert" picture.png picture.webp
made picture.heic "a HEIC picture" heif-enc -q 50 -o picture.heic picture.png
made picture.avif "an AVIF picture" avifenc -s 10 picture.png picture.avif
made picture.ico "an icon (.ico)" "$convert" picture.png -define icon:auto-resize=16 picture.ico
made pointer.cur "a cursor (.cur)" sh -c '"$convert" picture.png -resize 16x16 pointer.png &&
    icotool -c --cursor --hotspot-x=3 --hotspot-y=4 -o pointer.cur pointer.png'
made picture-big.tif "a TIFF picture" "$convert" picture.png TIFF64:picture-big.tif

# Sound, a database and a packet capture, as Python's own modules and the capture format's
# published layout write them (the guide has technicians capture a run's USB traffic).
python3 - "$work" <<'EOF_PY'
import math, sqlite3, struct, sys, wave
folder = sys.argv[1]
with wave.open(folder + "/beep.wav", "wb") as sound:
    sound.setnchannels(1)
    sound.setsampwidth(2)
    sound.setframerate(8000)
    sound.writeframes(b"".join(struct.pack("<h", int(8000 * math.sin(i / 3))) for i in range(400)))
database = sqlite3.connect(folder + "/units.sqlite")
database.execute("create table unit (serial text, version text)")
database.execute("insert into unit values ('0000E100', '1.5')")
database.commit()
database.close()
packet = bytes.fromhex("c0ffee0000000000") * 4
with open(folder + "/capture.pcap", "wb") as capture:
    capture.write(struct.pack("<IHHiIII", 0xA1B2C3D4, 2, 4, 0, 0, 65535, 220))
    capture.write(struct.pack("<IIII", 1700000000, 0, len(packet), len(packet)) + packet)
EOF_PY
for file in beep.wav units.sqlite capture.pcap; do cp "$work/$file" "$k/"; done
kind beep.wav "a sound or video file (.wav, .avi)"
kind units.sqlite "a database (SQLite)"
kind capture.pcap "a packet capture (.pcap)"

# Firmware in a container where the board takes the raw image: the DFU suffix as dfu-suffix writes
# it, UF2 and DfuSe from their published layouts.
head -c 1500 /dev/urandom > "$work/firmware.bin"
made firmware-suffix.dfu "an image with a DFU suffix (.dfu)" sh -c 'cp firmware.bin firmware-suffix.dfu &&
    dfu-suffix -v 0483 -p df11 -a firmware-suffix.dfu'
python3 - "$work/firmware.bin" "$work/firmware.uf2" "$work/firmware-dfuse.dfu" <<'EOF_PY'
import struct, sys, zlib
data = open(sys.argv[1], "rb").read()
# UF2: 256 bytes of the image in each 512-byte block, between its magics, for the family of an RP2040.
chunks = [data[i:i + 256] for i in range(0, len(data), 256)]
blocks = b""
for n, chunk in enumerate(chunks):
    blocks += struct.pack("<IIIIIIII", 0x0A324655, 0x9E5D5157, 0x2000, 0x10000000 + 256 * n, 256, n, len(chunks),
                          0xE48BFF56) + chunk.ljust(476, b"\0") + struct.pack("<I", 0x0AB16F30)
open(sys.argv[2], "wb").write(blocks)
# DfuSe: the prefix, one target with one element at the flash's start, and the DFU suffix.
element = struct.pack("<II", 0x08000000, len(data)) + data
target = struct.pack("<6sBI255sII", b"Target", 0, 1, b"ST...", len(element), 1) + element
body = struct.pack("<5sBIB", b"DfuSe", 1, 11 + len(target), 1) + target
suffix = struct.pack("<HHHH3sB", 0xFFFF, 0xDF11, 0x0483, 0x011A, b"UFD", 16)
whole = body + suffix
open(sys.argv[3], "wb").write(whole + struct.pack("<I", zlib.crc32(whole) ^ 0xFFFFFFFF))
EOF_PY
cp "$work/firmware.uf2" "$k/" && kind firmware.uf2 "a UF2 firmware container (.uf2)"
cp "$work/firmware-dfuse.dfu" "$k/" && kind firmware-dfuse.dfu "a DfuSe firmware container (.dfu)"

# Text of the kinds that once reached a board, and of those refused since the rule began.
p() { printf -- "$2" > "$k/$1"; kind "$1" "$3"; }
p page-404.html '<!DOCTYPE html>\n<html>\n<head><title>404 Not Found</title></head>\n<body>\n<h1>Not Found</h1>\n<p>The requested URL was not found on this server.</p>\n</body>\n</html>\n<!-- a padding to disable MSIE and Chrome friendly error page -->\n<!-- a padding to disable MSIE and Chrome friendly error page -->\n<!-- a padding to disable MSIE and Chrome friendly error page -->\n' "an HTML page"
p nginx-404.html '<html>\r\n<head><title>404 Not Found</title></head>\r\n<body>\r\n<center><h1>404 Not Found</h1></center>\r\n<hr><center>nginx</center>\r\n</body>\r\n</html>\r\n' "an HTML page"
p error.xml '<?xml version="1.0" encoding="UTF-8"?>\n<Error><Code>NoSuchKey</Code><Message>The specified key does not exist.</Message><Key>DATA.bin</Key></Error>' "an XML document"
p error.json '{"error":{"code":404,"message":"Not Found","details":[{"file":"DATA.bin","reason":"expired link"}]}}' "JSON text"
p short-error.json '{"message":"Not Found"}' "JSON text"
p element.html '<h1>Forbidden</h1>' "an HTML page"
p shortcut.url '[InternetShortcut]\r\nURL=https://downloads.example/DATA.bin\r\n' "a settings file (.ini)"
p link.txt 'https://downloads.example/firmware/DATA.bin\n' "a web address"
p firmware.hex ':100000000C9434000C9446000C9446000C9446006A\n:00000001FF\n' "Intel HEX text"
p firmware.srec 'S00F000068656C6C6F202020202000003C\nS9030000FC\n' "S-record text"
p not-found.txt '404: Not Found' "a short text message"
p forbidden.txt 'Forbidden\n' "a short text message"
p readme-1252.txt 'Leggimi: c\350 un aggiornamento, jusqu\340 la fin.\r\n------------------------------------------\r\nCopiare DATA.bin accanto allo strumento.\r\n' "a text file"
p dashes.txt '--------------------------------------------------------------------------------\r\n' "a blank file (one byte value throughout)"
p emoji.txt 'Update done \342\234\224\357\270\217 \360\237\224\247\nReplacement \357\277\275 ligature \357\254\201 Georgian \341\203\245\341\203\220\341\203\240\341\203\227\341\203\243\341\203\232\341\203\230\n' "a text file"
p ansi.log '\033[32mINFO\033[0m update started\n\033[31mERROR\033[0m file not found\n' "a text file"
p trailing-nul.txt 'Copy DATA.bin beside the tool.\nThen start it.\n\0' "a text file"
p data.csv 'unit,serial,version\r\n1,A1B2,1.4\r\n2,A1B3,1.5\r\n' "a text file"
p whitespace.txt '   \r\n\t\t\r\n    \r\n\r\n        \r\n' "a text file"
# UTF-16 cut at an odd length, without its mark, long enough to tell.
cat "$work/en-readme.txt" "$work/en-error.txt" | iconv -f UTF-8 -t UTF-16LE | head -c -1 > "$k/utf16-odd.txt" &&
    kind utf16-odd.txt "a text file"
# Text that is not prose: base64 of a picture, a hex dump, minified JSON.
python3 -c '
import struct, sys, zlib
def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
rows = b"".join(b"\0" + bytes((x * 16 + y * 7) % 256 for x in range(48) for _ in range(3)) for y in range(48))
sys.stdout.buffer.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 48, 48, 8, 2, 0, 0, 0))
                        + chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b""))' | base64 > "$k/picture.png.b64" &&
    kind picture.png.b64 "a text file"
head -c 200 /dev/urandom | od -A x -t x1z > "$k/dump.txt" && kind dump.txt "a text file"
# Blank: erased flash, a download never filled in, a version byte in front of fill.
head -c 256 /dev/zero | tr '\0' '\377' > "$k/erased-256.bin" && kind erased-256.bin "a blank file (one byte value throughout)"
head -c 511 /dev/zero | tr '\0' '\377' > "$k/erased-511.bin" && kind erased-511.bin "a blank file (one byte value throughout)"
{ head -c 65535 /dev/zero; printf '\n'; } > "$k/zeros-line-end.bin" && kind zeros-line-end.bin "a blank file (one byte value throughout)"
{ printf '\005'; head -c 100 /dev/zero | tr '\0' '\377'; } > "$k/version-fill.bin" && kind version-fill.bin "a blank file (one byte value throughout)"
head -c 64 /dev/zero | tr '\0' '\032' > "$k/ctrl-z.bin" && kind ctrl-z.bin "a blank file (one byte value throughout)"
echo "tests/not_firmware: $(find "$out/text" -type f | wc -l) texts in $(ls "$out/text" | wc -l) encodings, $(($(wc -l < "$kinds") - 1)) kinds"
