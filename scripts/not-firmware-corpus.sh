#!/usr/bin/env bash
# Makes tests/not_firmware/: files that are plainly not firmware, saved under the image's name by
# mistake, which the suite reads on every run and must refuse, each with nothing sent.
#   text/ENCODING/LANGUAGE-KIND.txt   the texts of tests/not_firmware/texts.txt (a readme, an error
#                                     message, a release note in some 25 languages), converted by
#                                     iconv into every encoding that can hold them
#   kinds/                            one file of every kind the image rule has refused, and of the
#                                     near-text files that once reached a board (kinds.tsv names
#                                     each file's kind as vornic-info shows it)
# Usage: scripts/not-firmware-corpus.sh   (not part of CI: its output is checked in)
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/setup.sh
vornic_install_missing libc-bin gzip bzip2 xz-utils zstd zip tar

out=tests/not_firmware
rm -rf "$out/text" "$out/kinds"
mkdir -p "$out/text" "$out/kinds"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# The texts, one file each, from the "@@ LANGUAGE KIND" lines of texts.txt.
awk -v dir="$work" '/^@@ / { file = dir "/" $2 "-" $3 ".txt"; next } { print > file }' "$out/texts.txt"

# Windows' code pages, DOS's and UTF-16 LE as Windows writes them, with CR LF; the rest with LF.
eight_bit=(WINDOWS-1250 WINDOWS-1251 WINDOWS-1252 WINDOWS-1253 WINDOWS-1254 WINDOWS-1255 WINDOWS-1256
    WINDOWS-1257 WINDOWS-1258 ISO-8859-1 ISO-8859-2 ISO-8859-3 ISO-8859-4 ISO-8859-5 ISO-8859-6
    ISO-8859-7 ISO-8859-8 ISO-8859-9 ISO-8859-10 ISO-8859-11 ISO-8859-13 ISO-8859-14 ISO-8859-15
    ISO-8859-16 CP437 CP850 CP866 KOI8-R KOI8-U)
multibyte=(SHIFT_JIS EUC-JP GB2312 GBK GB18030 BIG5 EUC-KR UTF-8)
crlf() { case "$1" in WINDOWS-* | CP* | SHIFT_JIS | UTF-16LE*) return 0 ;; *) return 1 ;; esac; }

# `convert TEXT ENCODING NAME [MARK]`: TEXT into ENCODING, with MARK (printf's escapes) in front; left
# out when the encoding cannot hold the text.
convert() {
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
        convert "$text" "$encoding" "$encoding"
    done
    convert "$text" UTF-16LE UTF-16LE
    convert "$text" UTF-16BE UTF-16BE
    convert "$text" UTF-16LE UTF-16LE-MARKED '\377\376'
    convert "$text" UTF-16BE UTF-16BE-MARKED '\376\377'
    convert "$text" UTF-32LE UTF-32LE
    convert "$text" UTF-32BE UTF-32BE
    convert "$text" UTF-32LE UTF-32LE-MARKED '\377\376\0\0'
    convert "$text" UTF-32BE UTF-32BE-MARKED '\0\0\376\377'
done
find "$out/text" -type d -empty -delete

# One file of every kind: `kind FILE KIND` records it in kinds.tsv.
kinds="$out/kinds/kinds.tsv"
printf 'file\tkind\n' > "$kinds"
kind() { printf '%s\t%s\n' "$1" "$2" >> "$kinds"; }
k="$out/kinds"
head -c 3000 /dev/urandom > "$work/payload.bin"
gzip -cn "$work/payload.bin" > "$k/payload.gz" && kind payload.gz "a gzip archive"
bzip2 -c "$work/payload.bin" > "$k/payload.bz2" && kind payload.bz2 "a bzip2 archive"
xz -c "$work/payload.bin" > "$k/payload.xz" && kind payload.xz "an xz archive"
zstd -qc "$work/payload.bin" > "$k/payload.zst" && kind payload.zst "a zstd archive"
(cd "$work" && zip -qX payload.zip payload.bin) && cp "$work/payload.zip" "$k/" && kind payload.zip "a zip archive"
tar --mtime=@0 --owner=0 --group=0 -C "$work" -cf "$k/payload.tar" payload.bin && kind payload.tar "a tar archive"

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
iconv -f UTF-8 -t UTF-16LE "$work/en-readme.txt" | head -c -1 > "$k/utf16-odd.txt" && kind utf16-odd.txt "a text file"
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
