#!/usr/bin/env bash
# The documents' check, the formatter and the analyser as CI runs them; fails on a broken link, a
# command CI does not run, a formatting difference or a finding.
#   scripts/check-docs.py: the links of README.md and docs/, and the commands of README.md and
#   docs/dev/ (run by CI, or marked with why not);
#   clang-format (.clang-format) over every C++ file in git: it must change nothing;
#   clang-tidy (.clang-tidy) over the Linux build's compile database (every file of ours), and over the
#   Windows cross build's for the files whose Windows compile differs (Windows-only files and those
#   with _WIN32 branches: the rest is the same code, already read).
# Usage: scripts/lint.sh
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/setup.sh
vornic_install_missing ${vornic_needs[lint]}
jobs="$(nproc)"
begin=$SECONDS

python3 scripts/check-docs.py

mapfile -t sources < <(git ls-files '*.cpp' '*.h')
echo "lint: clang-format over ${#sources[@]} files"
clang-format --dry-run --Werror "${sources[@]}"
# A finding silenced at its line says why: NOLINT(check): the reason.
if git grep -nE 'NOLINT(NEXTLINE|BEGIN|END)?(\([^)]*\))?([^:A-Z(]|$)' -- '*.cpp' '*.h'; then
    echo "lint: a NOLINT above gives no reason (NOLINT(check): why)"
    exit 1
fi

# Files of ours in a compile database (not GoogleTest's, which the Windows build compiles too).
ours() {
    python3 -c 'import json, sys
for entry in json.load(open(sys.argv[1])):
    path = entry["file"]
    if "/googletest/" not in path:
        print(path)' "$1/compile_commands.json" | sort -u
}

cmake -S . -B build-lint -DCMAKE_BUILD_TYPE=Debug -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null
mapfile -t linux_files < <(ours build-lint)
echo "lint: clang-tidy over ${#linux_files[@]} files of the Linux build"
# The compile commands name GCC's own warnings, which clang does not know.
tidy=(run-clang-tidy -j "$jobs" -quiet -extra-arg=-Wno-unknown-warning-option)
"${tidy[@]}" -p build-lint "${linux_files[@]}" >build-lint/tidy.log 2>&1 ||
    { grep -E "(warning|error):" -A3 build-lint/tidy.log; echo "lint: clang-tidy found the above (Linux)"; exit 1; }

cmake -S . -B build-lint-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null
mapfile -t windows_files < <(ours build-lint-windows | while IFS= read -r file; do
    case "$file" in *_windows.cpp | */wait_for_bridge.cpp) echo "$file" ;; *) ! grep -q _WIN32 "$file" || echo "$file" ;; esac
done)
echo "lint: clang-tidy over ${#windows_files[@]} files of the Windows build"
# clang reads the MinGW compile commands as for its own MinGW target, with the C++ and Windows headers
# the cross compiler uses (its own compiler headers stay clang's).
windows_args=(-extra-arg=--target=x86_64-w64-mingw32)
while IFS= read -r folder; do
    windows_args+=("-extra-arg=-isystem$folder")
done < <(x86_64-w64-mingw32-g++-posix -E -x c++ - -v </dev/null 2>&1 |
    sed -n '/search starts here/,/End of search list/s/^ //p' | grep -E '/c\+\+($|/)|mingw32/include$')
"${tidy[@]}" -p build-lint-windows "${windows_args[@]}" "${windows_files[@]}" >build-lint-windows/tidy.log 2>&1 ||
    { grep -E "(warning|error):" -A3 build-lint-windows/tidy.log; echo "lint: clang-tidy found the above (Windows)"; exit 1; }
echo "lint: clean, in $((SECONDS - begin)) s"
