#!/usr/bin/env bash
# Builds the release bundle twice and checks it: the two builds are byte-identical, SHA256SUMS holds,
# the exe from the unpacked zip runs under Wine with no bridge (exact bytes, status -1), the zip's
# guide is the CRLF copy of docs/troubleshooting.md, the .deb holds the guide, the exe's version
# resource names the .deb's version, and the guide quotes every line the tool prints.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/setup.sh
vornic_install_missing g++-mingw-w64-x86-64-posix zip unzip wine wine64

wine_run="$PWD/scripts/wine-run.sh"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT

# The scenario table's checker, for the no-bridge run below.
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)" --target vornic-scenario >/dev/null

scripts/release.sh >/dev/null
cp -a dist "$scratch/first"
scripts/release.sh >/dev/null

deb="$(ls dist/vornic-update_*.deb)"
version="$(dpkg-deb -f "$deb" Version)"
zip="dist/vornic-update-$version-windows-x64.zip"
unpacked="$scratch/unpacked"

passed=0
failed=0
check() {
    local name="$1"
    shift
    if "$@"; then
        passed=$((passed + 1))
    else
        echo "release check: $name: FAILED"
        failed=$((failed + 1))
    fi
}

same_bytes_twice() {
    (cd dist && ls) > "$scratch/second-list"
    (cd "$scratch/first" && ls) | cmp -s - "$scratch/second-list" || return 1
    local file
    while IFS= read -r file; do
        cmp "$scratch/first/$file" "dist/$file" || return 1
    done < "$scratch/second-list"
}

sums_hold() {
    (cd dist && sha256sum --quiet -c SHA256SUMS)
}

zip_holds_exe_and_guide() {
    [ -f "$zip" ] || return 1
    [ "$(unzip -Z1 "$zip" | tr '\n' ' ')" = "vornic-update.exe TROUBLESHOOTING.txt " ] || return 1
    mkdir -p "$unpacked" && unzip -q "$zip" -d "$unpacked" || return 1
    git show HEAD:docs/troubleshooting.md | sed 's/$/\r/' | cmp - "$unpacked/TROUBLESHOOTING.txt"
}

# Checked against the "no-bridge" row of the tests' scenario table.
exe_runs_without_bridge() {
    local run="$scratch/run" status=0
    mkdir -p "$run"
    (cd "$run" && "$wine_run" "$unpacked/vornic-update.exe" </dev/null >out 2>err) || status=$?
    echo "$status" >"$run/status"
    build/vornic-scenario check no-bridge "$run"
}

deb_holds_guide() {
    dpkg-deb -c "$deb" | grep -q ' \./usr/share/doc/vornic-update/troubleshooting\.md$' &&
        dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/share/doc/vornic-update/troubleshooting.md |
        cmp - <(git show HEAD:docs/troubleshooting.md)
}

exe_version_is_deb_version() {
    cmake -DPROGRAM="$unpacked/vornic-update.exe" -DOBJCOPY=x86_64-w64-mingw32-objcopy -DVERSION="$version" \
        -DPRODUCT_NAME="$(dpkg-deb -f "$deb" Package)" -DDESCRIPTION="$(dpkg-deb -f "$deb" Description)" \
        -DWORK_DIR="$scratch" -P tests/windows_version_resource.cmake >/dev/null
}

# Every fixed text the tool prints, up to its first format field, appears in the guide word for word.
guide_quotes_every_line() {
    local missing=0 line
    while IFS= read -r line; do
        grep -qF -- "$line" docs/troubleshooting.md || { echo "not in the guide: $line"; missing=1; }
    done < <(grep -ohE '"[A-Z][^"]*(\\r|\\n)"' app/*.cpp update/*.cpp | sed -E 's/^"//; s/(\\[rn])+"$//; s/%.*//' | sort -u)
    [ "$missing" -eq 0 ]
}

check "two builds are byte-identical" same_bytes_twice
check "SHA256SUMS" sums_hold
check "zip holds the exe and the CRLF guide" zip_holds_exe_and_guide
check "exe from the zip, no bridge, under Wine" exe_runs_without_bridge
check "deb holds the guide" deb_holds_guide
check "exe version resource names the deb's version" exe_version_is_deb_version
check "guide quotes every line the tool prints" guide_quotes_every_line

echo "release check: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
