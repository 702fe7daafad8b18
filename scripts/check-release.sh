#!/usr/bin/env bash
# Builds the release bundle twice and checks it: the two builds are byte-identical, SHA256SUMS holds,
# the zip holds an exe for every program of the .deb, the exes from the unpacked zip run under Wine
# with no bridge (vornic-update: exact bytes, status -1; vornic-info: its JSON, status 2), the zip's
# guide is the CRLF copy of docs/troubleshooting.md and its LICENSES.txt the CRLF copy of the .deb's
# copyright file, each exe's version resource names the .deb's version, the maker of the copyright
# file and the exe's own name, and its PE header asks for ASLR (high entropy) and DEP. The .deb holds
# the guide, lintian finds no error and no warning in it, hardening-check finds its programs built
# with Debian's hardening flags, its Depends names versioned libc6 and libstdc++6 and is the one the
# README quotes, every program has a manual page that renders without warnings, the changelog's top
# entry is the version in CMakeLists.txt, and the guide quotes every line the tool prints.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/setup.sh
vornic_install_missing g++-mingw-w64-x86-64-posix zip unzip wine wine64 dpkg-dev lintian man-db
# hardening-check comes with devscripts, whose recommendations are a packager's whole tool box.
vornic_install_missing --no-install-recommends devscripts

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
# The shipped programs are those the package puts in /usr/bin.
mapfile -t programs < <(dpkg-deb -c "$deb" | sed -n 's|^-.* \./usr/bin/\([^/]\+\)$|\1|p')

check_label="release check"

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

zip_holds_exes_guide_and_notices() {
    [ -f "$zip" ] && [ "${#programs[@]}" -gt 0 ] || return 1
    # An exe for every program, in any order (the package lists them sorted), then the guide and notices.
    [ "$(unzip -Z1 "$zip" | grep '\.exe$' | sort)" = "$(printf '%s.exe\n' "${programs[@]}" | sort)" ] &&
        [ "$(unzip -Z1 "$zip" | grep -v '\.exe$' | tr '\n' ' ')" = "TROUBLESHOOTING.txt LICENSES.txt " ] || return 1
    mkdir -p "$unpacked" && unzip -q "$zip" -d "$unpacked" || return 1
    git show HEAD:docs/troubleshooting.md | sed 's/$/\r/' | cmp - "$unpacked/TROUBLESHOOTING.txt" &&
        deb_file ./usr/share/doc/vornic-update/copyright | sed 's/$/\r/' | cmp - "$unpacked/LICENSES.txt"
}

deb_file() {
    dpkg-deb --fsys-tarfile "$deb" | tar -xO "$1"
}

# Checked against the "no-bridge" row of the tests' scenario table.
exe_runs_without_bridge() {
    local run="$scratch/run" status=0
    mkdir -p "$run"
    (cd "$run" && "$wine_run" "$unpacked/vornic-update.exe" </dev/null >out 2>err) || status=$?
    echo "$status" >"$run/status"
    build/vornic-scenario check no-bridge "$run"
}

# vornic-info.exe from the zip: its JSON and status with no bridge, as the "info-no-bridge" row says.
info_exe_runs_without_bridge() {
    local run="$scratch/info-run" status=0
    mkdir -p "$run"
    (cd "$run" && "$wine_run" "$unpacked/vornic-info.exe" --json </dev/null >out 2>err) || status=$?
    echo "$status" >"$run/status"
    build/vornic-scenario check info-no-bridge "$run" windows
}

# ASLR (DYNAMIC_BASE, with the relocations it needs, and HIGH_ENTROPY_VA) and DEP (NX_COMPAT), read
# from each exe's PE header.
exes_ask_for_aslr_and_dep() {
    local program characteristics
    for program in "${programs[@]}"; do
        characteristics="$(x86_64-w64-mingw32-objdump -p "$unpacked/$program.exe" | awk '$1 == "DllCharacteristics" { print $2 }')"
        [ -n "$characteristics" ] && (( (0x$characteristics & 0x160) == 0x160 )) ||
            { echo "$program.exe: DllCharacteristics ${characteristics:-missing}: wants 0x20 (high-entropy ASLR), 0x40 (ASLR), 0x100 (DEP)"; return 1; }
        x86_64-w64-mingw32-objdump -h "$unpacked/$program.exe" | grep ' \.reloc ' >/dev/null ||
            { echo "$program.exe: no relocations, so Windows cannot move it"; return 1; }
    done
}

# Debian's hardening: PIE, stack protector, fortified functions, RELRO, immediate binding. Not
# control-flow protection: Debian 12's C start-up files carry no IBT/SHSTK note, so no program
# linked there can show it (--nocfprotection).
deb_programs_are_hardened() {
    local tree="$scratch/deb-tree" report
    mkdir -p "$tree" && dpkg-deb -x "$deb" "$tree" || return 1
    report="$(hardening-check --nocfprotection "${programs[@]/#/$tree/usr/bin/}")" || { echo "$report"; return 1; }
}

deb_holds_guide() {
    # grep reads the whole listing: with -q it would stop at the match, and dpkg-deb, cut off by a
    # broken pipe, would fail the pipeline.
    dpkg-deb -c "$deb" | grep ' \./usr/share/doc/vornic-update/troubleshooting\.md$' >/dev/null &&
        deb_file ./usr/share/doc/vornic-update/troubleshooting.md | cmp - <(git show HEAD:docs/troubleshooting.md)
}

# Besides errors and warnings, lintian's notes on hardening (hardening-no-*) count.
lintian_accepts_deb() {
    local report
    report="$(lintian --allow-root --fail-on error,warning --display-info "$deb")" || { echo "$report"; return 1; }
    ! grep -F 'hardening-' <<<"$report"
}

# Computed by dpkg-shlibdeps: without versions, apt would install the package where it cannot start.
depends_are_versioned() {
    local depends
    depends="$(dpkg-deb -f "$deb" Depends)"
    grep -qE '(^|, )libc6 \(>= [^)]+\)' <<<"$depends" && grep -qE '(^|, )libstdc\+\+6 \(>= [^)]+\)' <<<"$depends" ||
        { echo "Depends: $depends"; return 1; }
}

# The README derives the releases the package installs on from this line, so it must quote it.
readme_quotes_depends() {
    git show HEAD:README.md | grep -F -- "Depends: $(dpkg-deb -f "$deb" Depends)" >/dev/null
}

# man prints its own and groff's warnings on standard error: there must be none.
manual_pages_render() {
    local program warnings
    for program in "${programs[@]}"; do
        deb_file "./usr/share/man/man1/$program.1.gz" > "$scratch/$program.1.gz" || return 1
        warnings="$(MANWIDTH=80 man --warnings -E UTF-8 -l "$scratch/$program.1.gz" 2>&1 >/dev/null)"
        [ -z "$warnings" ] || { echo "$program.1: $warnings"; return 1; }
    done
}

changelog_names_the_version() {
    local cmake_version changelog_version
    cmake_version="$(git show HEAD:CMakeLists.txt | sed -nE 's/^project\(.* VERSION ([0-9.]+).*/\1/p')"
    changelog_version="$(git show HEAD:packaging/changelog | dpkg-parsechangelog -l - -S Version)"
    [ "$changelog_version" = "$cmake_version" ] && [ "$version" = "$cmake_version" ] ||
        { echo "CMakeLists.txt: $cmake_version, packaging/changelog: $changelog_version, package: $version"; return 1; }
    deb_file ./usr/share/doc/vornic-update/changelog.gz | gzip -dc | cmp - <(git show HEAD:packaging/changelog)
}

# The maker is the holder the package's copyright file names for every file ("Files: *").
exe_version_is_deb_version() {
    local maker program description
    maker="$(deb_file ./usr/share/doc/vornic-update/copyright | awk '/^Files: \*$/ { files = 1; next } files && sub(/^Copyright: /, "") { print; exit }')"
    [ -n "$maker" ] || { echo "the package's copyright file names no holder of \"Files: *\""; return 1; }
    for program in "${programs[@]}"; do
        case "$program" in
            vornic-update) description="$(dpkg-deb -f "$deb" Description | head -n 1)" ;;
            vornic-info) description="$(git show HEAD:CMakeLists.txt | sed -n 's/^set(VORNIC_INFO_DESCRIPTION "\(.*\)")$/\1/p')" ;;
            *) echo "$program: no description to compare with"; return 1 ;;
        esac
        cmake -DPROGRAM="$unpacked/$program.exe" -DOBJCOPY=x86_64-w64-mingw32-objcopy -DVERSION="$version" \
            -DPRODUCT_NAME="$(dpkg-deb -f "$deb" Package)" -DDESCRIPTION="$description" -DFILE_NAME="$program.exe" \
            -DCOMPANY_NAME="$maker" -DLEGAL_COPYRIGHT="Copyright $maker. All rights reserved." \
            -DWORK_DIR="$scratch" -P tests/windows_version_resource.cmake >/dev/null || return 1
    done
}

# Every fixed text the tool prints, up to its first format field, appears in the guide word for word.
guide_quotes_every_line() {
    local missing=0 line
    while IFS= read -r line; do
        grep -qF -- "$line" docs/troubleshooting.md || { echo "not in the guide: $line"; missing=1; }
    done < <(grep -ohE '"[A-Z][^"]*(\\r|\\n)"' app/*.cpp update/*.cpp | sed -E 's/^"//; s/(\\[rn])+"$//; s/%.*//' | sort -u)
    [ "$missing" -eq 0 ]
}

vornic_check "two builds are byte-identical" same_bytes_twice
vornic_check "SHA256SUMS" sums_hold
vornic_check "zip holds the exes, the CRLF guide and the notices" zip_holds_exes_guide_and_notices
vornic_check "exe from the zip, no bridge, under Wine" exe_runs_without_bridge
vornic_check "vornic-info.exe from the zip, no bridge, under Wine" info_exe_runs_without_bridge
vornic_check "deb holds the guide" deb_holds_guide
vornic_check "lintian finds no error, warning or hardening note in the deb" lintian_accepts_deb
vornic_check "hardening-check passes the deb's programs" deb_programs_are_hardened
vornic_check "deb's Depends names versioned libc6 and libstdc++6" depends_are_versioned
vornic_check "README quotes the deb's Depends" readme_quotes_depends
vornic_check "every program's manual page renders without warnings" manual_pages_render
vornic_check "changelog's top entry is the version in CMakeLists.txt" changelog_names_the_version
vornic_check "exes' version resources name the version, the maker and the exe" exe_version_is_deb_version
vornic_check "exes' PE headers ask for ASLR and DEP" exes_ask_for_aslr_and_dep
vornic_check "guide quotes every line the tool prints" guide_quotes_every_line

echo "release check: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
