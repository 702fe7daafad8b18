#!/usr/bin/env bash
# Builds the release bundle into dist/ from the committed tree (HEAD), in build-release/:
#   vornic-update-<version>-windows-x64.zip   the exes, the troubleshooting guide as a web page and as
#                                             CRLF text, and the notices (LICENSES.txt, CRLF text)
#   vornic-update_<version>_amd64.deb         the programs, their manual pages, the udev rule, the
#                                             guide, the changelog and the copyright file
#   SHA256SUMS
# The programs are those CMake lists as shipped (shipped-programs.txt in the build folder).
# Unsigned, two runs on one commit give byte-identical files: every timestamp is the commit's time,
# and no build path reaches a binary. A signature carries the time it was made.
#
# Usage: scripts/release.sh [signing options]      (without them, the exes are left unsigned)
# Signing the exes (Authenticode, SHA-256, with osslsigncode):
#   --key FILE --cert FILE           a private key file and its certificate (PEM, the chain after it)
#   --pkcs11-module LIB --key URI    a key on a hardware token (a PKCS#11 URI), with its certificate
#       (--pkcs11-cert URI | --cert FILE) [--pkcs11-engine LIB]   from the token or from a file
#   --password-file FILE             the key's password or the token's PIN; without it, the script asks
#                                    on the terminal (never from the environment)
#   --timestamp URL                  an RFC 3161 timestamp server (repeatable: tried in turn)
set -euo pipefail
# Files named on the command line are found from where the script was started.
started_in="$PWD"
from_start() {
    case "$1" in
        /* | pkcs11:*) printf '%s' "$1" ;;
        *) printf '%s' "$started_in/$1" ;;
    esac
}
cd "$(dirname "$0")/.."
source scripts/setup.sh

usage() {
    sed -n '/^# Usage:/,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//' >&2
    exit 1
}
key="" cert="" pkcs11_module="" pkcs11_engine="" pkcs11_cert="" password_file=""
timestamps=()
while [ $# -gt 0 ]; do
    [ $# -ge 2 ] || usage
    case "$1" in
        --key) key="$(from_start "$2")" ;;
        --cert) cert="$(from_start "$2")" ;;
        --pkcs11-module) pkcs11_module="$(from_start "$2")" ;;
        --pkcs11-engine) pkcs11_engine="$(from_start "$2")" ;;
        --pkcs11-cert) pkcs11_cert="$2" ;;
        --password-file) password_file="$(from_start "$2")" ;;
        --timestamp) timestamps+=("$2") ;;
        *) usage ;;
    esac
    shift 2
done

sign_args=()
if [ -n "$key$cert$pkcs11_module$pkcs11_cert" ]; then
    [ -n "$key" ] && [ -n "$cert$pkcs11_cert" ] || { echo "release: signing needs --key and --cert (or --pkcs11-cert)" >&2; exit 1; }
    if [ -n "$pkcs11_module" ]; then
        [ -z "$pkcs11_engine" ] || sign_args+=(-pkcs11engine "$pkcs11_engine")
        sign_args+=(-pkcs11module "$pkcs11_module")
        [ -z "$pkcs11_cert" ] || sign_args+=(-pkcs11cert "$pkcs11_cert")
    elif [ -n "$pkcs11_cert" ]; then
        echo "release: --pkcs11-cert needs --pkcs11-module" >&2
        exit 1
    fi
    [ -z "$cert" ] || sign_args+=(-certs "$cert")
    sign_args+=(-key "$key" -h sha256)
    for url in "${timestamps[@]}"; do
        sign_args+=(-ts "$url")
    done
    # The password is asked for once, before the builds, and handed to each signing through a pipe:
    # it reaches neither a file, nor a command line, nor the environment.
    password=""
    if [ -z "$password_file" ]; then
        { : </dev/tty; } 2>/dev/null || { echo "release: no terminal to ask for the key's password on: give --password-file" >&2; exit 1; }
        read -r -s -p "Password or PIN of the signing key: " password </dev/tty
        echo >&2
    fi
elif [ -n "$password_file${timestamps[*]}$pkcs11_engine" ]; then
    echo "release: the signing options need --key and --cert" >&2
    exit 1
fi

vornic_install_missing ${vornic_needs[release]}
[ ${#sign_args[@]} -eq 0 ] || vornic_install_missing osslsigncode
# osslsigncode reaches a token through OpenSSL's PKCS#11 engine, unless another engine is named.
[ -z "$pkcs11_module" ] || [ -n "$pkcs11_engine" ] || vornic_install_missing libengine-pkcs11-openssl

[ -z "$(git status --porcelain)" ] || echo "release: uncommitted changes are left out, the bundle is built from HEAD" >&2
export SOURCE_DATE_EPOCH="$(git log -1 --format=%ct)"
export TZ=UTC LC_ALL=C
umask 022

root="$PWD/build-release"
dist="$PWD/dist"
rm -rf "$root" "$dist"
mkdir -p "$root/source" "$root/zip" "$dist"
git archive HEAD | tar -x -C "$root/source"
# Where the sources and build folders lie must not show in the binaries.
prefix_map="-ffile-prefix-map=$root/="

# Linux: the Debian package (CPack takes its timestamps from SOURCE_DATE_EPOCH), with the hardening
# flags of a Debian package.
nice cmake -S "$root/source" -B "$root/linux" -DCMAKE_BUILD_TYPE=Release -DVORNIC_TESTS=OFF -DVORNIC_HARDENING=ON \
    -DCMAKE_CXX_FLAGS="$prefix_map" >/dev/null
nice cmake --build "$root/linux" -j 2 --target vornic-shipped >/dev/null
(cd "$root/linux" && cpack -G DEB >/dev/null)
deb="$(ls "$root"/linux/vornic-update_*.deb)"
version="$(dpkg-deb -f "$deb" Version)"
cp "$deb" "$dist/"

# Windows: the exes, stripped at link time and signed when a key is given, beside the guide and
# the notices.
nice cmake -S "$root/source" -B "$root/windows" -DCMAKE_TOOLCHAIN_FILE="$root/source/cmake/mingw-w64-x86_64.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DVORNIC_TESTS=OFF -DCMAKE_CXX_FLAGS="$prefix_map" -DCMAKE_EXE_LINKER_FLAGS=-s >/dev/null
nice cmake --build "$root/windows" -j 2 --target vornic-shipped >/dev/null
mapfile -t programs < "$root/windows/shipped-programs.txt"
zip_files=()
for program in "${programs[@]}"; do
    if [ ${#sign_args[@]} -gt 0 ]; then
        if [ -n "$password_file" ]; then
            osslsigncode sign "${sign_args[@]}" -readpass "$password_file" -n "$program" \
                -in "$root/windows/$program.exe" -out "$root/zip/$program.exe" >/dev/null
        else
            osslsigncode sign "${sign_args[@]}" -readpass <(printf '%s' "$password") -n "$program" \
                -in "$root/windows/$program.exe" -out "$root/zip/$program.exe" >/dev/null
        fi
        chmod 755 "$root/zip/$program.exe"
    else
        install -m 755 "$root/windows/$program.exe" "$root/zip/$program.exe"
    fi
    zip_files+=("$program.exe")
done
# The guide, from its one source: a web page that opens with a double-click (our template: no
# script, nothing loaded from elsewhere; program lines never wrap), and plain text without Markdown
# syntax, wide enough that no line the programs print is broken. Smart quotes are off: the guide
# quotes the programs' lines with their own characters.
guide="$root/source/docs/troubleshooting.md"
pandoc -f markdown-smart -t html5 --template="$root/source/packaging/guide-template.html" --no-highlight \
    --wrap=none --email-obfuscation=none --metadata pagetitle="$(sed -n '1s/^# //p' "$guide")" \
    "$guide" -o "$root/zip/TROUBLESHOOTING.html"
pandoc -f markdown-smart -t plain --columns=100 --eol=crlf "$guide" -o "$root/zip/TROUBLESHOOTING.txt"
sed 's/\r*$/\r/' "$root/windows/copyright" > "$root/zip/LICENSES.txt"
chmod 644 "$root/zip/TROUBLESHOOTING.html" "$root/zip/TROUBLESHOOTING.txt" "$root/zip/LICENSES.txt"
zip_files+=(TROUBLESHOOTING.html TROUBLESHOOTING.txt LICENSES.txt)
touch -d "@$SOURCE_DATE_EPOCH" "$root/zip"/*
zip_name="vornic-update-$version-windows-x64.zip"
# -X leaves out the extra fields (owner, extended times), -D the folder entry; the order is fixed.
(cd "$root/zip" && zip -q -X -D "$dist/$zip_name" "${zip_files[@]}")

(cd "$dist" && sha256sum -- "$zip_name" "$(basename "$deb")" > SHA256SUMS)
ls "$dist"/*
