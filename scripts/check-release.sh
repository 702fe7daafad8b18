#!/usr/bin/env bash
# Builds the release bundle twice and checks it: the two builds are byte-identical, SHA256SUMS holds,
# the zip holds an exe for every program of the .deb, the exes from the unpacked zip run under Wine
# with no bridge (vornic-update: exact bytes, status -1; vornic-info: its JSON, status 2), the zip's guide is the CRLF copy of docs/troubleshooting.md
# and its LICENSES.txt the CRLF copy of the .deb's copyright file, the .deb holds the guide, lintian
# finds no error and no warning in the .deb, its Depends names versioned libc6 and libstdc++6 and is
# the one the README quotes, every program has a manual page that renders without warnings, the
# changelog's top entry is the version in CMakeLists.txt, each exe's version resource names the .deb's
# version and the exe's own name, and the guide quotes every line the tool prints.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/setup.sh
vornic_install_missing g++-mingw-w64-x86-64-posix zip unzip wine wine64 dpkg-dev lintian man-db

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

deb_holds_guide() {
    # grep reads the whole listing: with -q it would stop at the match, and dpkg-deb, cut off by a
    # broken pipe, would fail the pipeline.
    dpkg-deb -c "$deb" | grep ' \./usr/share/doc/vornic-update/troubleshooting\.md$' >/dev/null &&
        deb_file ./usr/share/doc/vornic-update/troubleshooting.md | cmp - <(git show HEAD:docs/troubleshooting.md)
}

lintian_accepts_deb() {
    lintian --allow-root --fail-on error,warning "$deb"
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

exe_version_is_deb_version() {
    local info_description
    info_description="$(git show HEAD:CMakeLists.txt | sed -n 's/^set(VORNIC_INFO_DESCRIPTION "\(.*\)")$/\1/p')"
    cmake -DPROGRAM="$unpacked/vornic-update.exe" -DOBJCOPY=x86_64-w64-mingw32-objcopy -DVERSION="$version" \
        -DPRODUCT_NAME="$(dpkg-deb -f "$deb" Package)" -DDESCRIPTION="$(dpkg-deb -f "$deb" Description | head -n 1)" \
        -DFILE_NAME=vornic-update.exe -DWORK_DIR="$scratch" -P tests/windows_version_resource.cmake >/dev/null &&
        cmake -DPROGRAM="$unpacked/vornic-info.exe" -DOBJCOPY=x86_64-w64-mingw32-objcopy -DVERSION="$version" \
            -DPRODUCT_NAME="$(dpkg-deb -f "$deb" Package)" -DDESCRIPTION="$info_description" \
            -DFILE_NAME=vornic-info.exe -DWORK_DIR="$scratch" -P tests/windows_version_resource.cmake >/dev/null
}

# Every fixed text the tool prints, up to its first format field, appears in the guide word for word.
guide_quotes_every_line() {
    local missing=0 line
    while IFS= read -r line; do
        grep -qF -- "$line" docs/troubleshooting.md || { echo "not in the guide: $line"; missing=1; }
    done < <(grep -ohE '"[A-Z][^"]*(\\r|\\n)"' app/*.cpp console/*.cpp update/*.cpp | sed -E 's/^"//; s/(\\[rn])+"$//; s/%.*//' | sort -u)
    [ "$missing" -eq 0 ]
}

vornic_check "two builds are byte-identical" same_bytes_twice
vornic_check "SHA256SUMS" sums_hold
vornic_check "zip holds the exes, the CRLF guide and the notices" zip_holds_exes_guide_and_notices
vornic_check "exe from the zip, no bridge, under Wine" exe_runs_without_bridge
vornic_check "vornic-info.exe from the zip, no bridge, under Wine" info_exe_runs_without_bridge
vornic_check "deb holds the guide" deb_holds_guide
vornic_check "lintian finds no error or warning in the deb" lintian_accepts_deb
vornic_check "deb's Depends names versioned libc6 and libstdc++6" depends_are_versioned
vornic_check "README quotes the deb's Depends" readme_quotes_depends
vornic_check "every program's manual page renders without warnings" manual_pages_render
vornic_check "changelog's top entry is the version in CMakeLists.txt" changelog_names_the_version
vornic_check "exes' version resources name the deb's version" exe_version_is_deb_version
vornic_check "guide quotes every line the tool prints" guide_quotes_every_line

echo "release check: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
