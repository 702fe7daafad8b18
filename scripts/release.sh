#!/usr/bin/env bash
# Builds the release bundle into dist/ from the committed tree (HEAD), in build-release/:
#   vornic-update-<version>-windows-x64.zip   the exes, the troubleshooting guide as a web page and as
#                                             CRLF text, and the notices (LICENSES.txt, CRLF text)
#   vornic-update_<version>_amd64.deb         the programs, their manual pages, the udev rule, the
#                                             guide, the changelog and the copyright file
#   SHA256SUMS
# The programs are those CMake lists as shipped (shipped-programs.txt in the build folder).
# Two runs on one commit give byte-identical files: every timestamp is the commit's time, and no
# build path reaches a binary.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/setup.sh
vornic_install_missing g++-mingw-w64-x86-64-posix zip dpkg-dev pandoc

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

# Windows: the exes, stripped at link time, beside the guide and the notices with Windows line ends.
nice cmake -S "$root/source" -B "$root/windows" -DCMAKE_TOOLCHAIN_FILE="$root/source/cmake/mingw-w64-x86_64.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DVORNIC_TESTS=OFF -DCMAKE_CXX_FLAGS="$prefix_map" -DCMAKE_EXE_LINKER_FLAGS=-s >/dev/null
nice cmake --build "$root/windows" -j 2 --target vornic-shipped >/dev/null
mapfile -t programs < "$root/windows/shipped-programs.txt"
zip_files=()
for program in "${programs[@]}"; do
    install -m 755 "$root/windows/$program.exe" "$root/zip/$program.exe"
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
