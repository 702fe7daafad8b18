#!/usr/bin/env bash
# Builds the release bundle twice and checks it: the unsigned and the signed build are the same
# bytes but for the exes' signatures, SHA256SUMS holds, the zip holds an exe for every program of
# the .deb, the guide as a self-contained web page and as CRLF text without Markdown syntax, and the
# .deb's copyright file as CRLF text (LICENSES.txt); the signed build, signed by a throwaway
# authority of our own, carries a signature and a timestamp that osslsigncode verifies against that
# authority, and its exes from the unpacked zip run under Wine with no bridge (vornic-update: exact
# bytes, status -1; vornic-info: its JSON, status 2). Each exe's version resource names the .deb's
# version, the maker of the copyright file and the exe's own name, and its PE header asks for ASLR
# (high entropy) and DEP. The .deb holds the guide, lintian finds no error and no warning in it,
# hardening-check finds its programs built with Debian's hardening flags, its Depends names
# versioned libc6 and libstdc++6 and is the one docs/dev/release.md quotes, every program has a
# manual page that renders without warnings, and the changelog's top entry is the version in
# CMakeLists.txt. The guide, in each of its forms, quotes every line the tool prints, whole on one
# line.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/setup.sh
vornic_install_missing ${vornic_needs[check-release]}
vornic_install_missing --no-install-recommends $vornic_needs_bare

wine_run="$PWD/scripts/wine-run.sh"
scratch="$(mktemp -d)"
timestamp_server=""
trap '[ -z "$timestamp_server" ] || kill "$timestamp_server" 2>/dev/null; rm -rf "$scratch"' EXIT

# The scenario table's checker, for the no-bridge run below.
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)" --target vornic-scenario >/dev/null

# A throwaway certificate authority, with a code-signing certificate whose key is kept under a
# password, and a timestamp authority. Their keys live in the scratch folder and go with it.
pki="$scratch/pki"
make_throwaway_authority() {
    mkdir -p "$pki" && chmod 700 "$pki" &&
        openssl rand -hex 16 >"$pki/password" &&
        openssl req -x509 -newkey rsa:2048 -noenc -keyout "$pki/ca.key" -out "$pki/ca.pem" -days 2 \
            -subj "/O=MIRENTA/CN=vornic release check throwaway root" \
            -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign &&
        openssl req -new -newkey rsa:2048 -passout "file:$pki/password" -keyout "$pki/signer.key" -out "$pki/signer.csr" \
            -subj "/O=MIRENTA/CN=MIRENTA throwaway code signing" &&
        openssl x509 -req -in "$pki/signer.csr" -CA "$pki/ca.pem" -CAkey "$pki/ca.key" -set_serial 2 -days 2 \
            -extfile <(printf 'basicConstraints=critical,CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=codeSigning\n') \
            -out "$pki/signer.pem" &&
        openssl req -new -newkey rsa:2048 -noenc -keyout "$pki/tsa.key" -out "$pki/tsa.csr" \
            -subj "/O=MIRENTA/CN=MIRENTA throwaway timestamp authority" &&
        openssl x509 -req -in "$pki/tsa.csr" -CA "$pki/ca.pem" -CAkey "$pki/ca.key" -set_serial 3 -days 2 \
            -extfile <(printf 'basicConstraints=critical,CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=critical,timeStamping\n') \
            -out "$pki/tsa.pem"
}
# openssl draws its progress on standard error: shown only when something fails.
make_throwaway_authority 2>"$scratch/authority.log" || { cat "$scratch/authority.log" >&2; exit 1; }

# The timestamp authority as an RFC 3161 server on this machine alone (127.0.0.1): busybox's httpd
# hands each query to openssl, which signs the reply with the throwaway key. (osslsigncode 2.9 can
# sign a timestamp itself, but Debian 12's 2.5 cannot; and a server tries release.sh's --timestamp.)
# busybox-static, as the test machine has it: the two busybox packages replace each other.
start_timestamp_server() {
    local tsa="$scratch/tsa" port
    mkdir -p "$tsa/www/cgi-bin"
    echo 01 >"$tsa/serial"
    printf '%s\n' '[ tsa ]' 'default_tsa = throwaway' '[ throwaway ]' "serial = $tsa/serial" \
        'crypto_device = builtin' 'signer_digest = sha256' 'default_policy = 1.2.3.4.1' \
        'digests = sha256, sha384, sha512' 'accuracy = secs:1' 'ess_cert_id_alg = sha256' >"$tsa/ts.cnf"
    # busybox's httpd hands the query to the script on standard input.
    cat >"$tsa/www/cgi-bin/timestamp" <<EOF
#!/bin/sh
head -c "\$CONTENT_LENGTH" >"$tsa/query.tsq"
openssl ts -reply -config "$tsa/ts.cnf" -queryfile "$tsa/query.tsq" -signer "$pki/tsa.pem" -inkey "$pki/tsa.key" \\
    -out "$tsa/reply.tsr" 2>>"$tsa/log" || exit 1
printf 'Content-Type: application/timestamp-reply\r\n\r\n'
cat "$tsa/reply.tsr"
EOF
    chmod 755 "$tsa/www/cgi-bin/timestamp"
    # A free port: httpd ends at once when it cannot bind.
    for port in $(shuf -i 20000-60000 -n 20); do
        busybox httpd -f -p "127.0.0.1:$port" -h "$tsa/www" 2>/dev/null &
        timestamp_server=$!
        sleep 0.3
        if kill -0 "$timestamp_server" 2>/dev/null; then
            timestamp_url="http://127.0.0.1:$port/cgi-bin/timestamp"
            return 0
        fi
        timestamp_server=""
    done
    echo "release check: no free port for the timestamp server" >&2
    return 1
}

# Unsigned, then signed, each from scratch: without its signatures the signed bundle must be the
# unsigned one, byte for byte, which shows the build reproducible. dist/ is left unsigned.
scripts/release.sh >/dev/null
cp -a dist "$scratch/first"
start_timestamp_server
scripts/release.sh --key "$pki/signer.key" --cert "$pki/signer.pem" --password-file "$pki/password" \
    --timestamp "$timestamp_url" >/dev/null
kill "$timestamp_server"
wait "$timestamp_server" 2>/dev/null || true
timestamp_server=""
cp -a dist "$scratch/signed"
rm -rf dist
cp -a "$scratch/first" dist

deb="$(ls dist/vornic-update_*.deb)"
version="$(dpkg-deb -f "$deb" Version)"
zip_name="vornic-update-$version-windows-x64.zip"
zip="dist/$zip_name"
unpacked="$scratch/unpacked"
signed="$scratch/signed-unpacked"
# The shipped programs are those the package puts in /usr/bin.
mapfile -t programs < <(dpkg-deb -c "$deb" | sed -n 's|^-.* \./usr/bin/\([^/]\+\)$|\1|p')

check_label="release check"

# An exe as it was before signing: osslsigncode takes the signature out, but leaves the file padded
# to 8 bytes and its PE checksum as the signing set it. Same bytes: all but that checksum, and the
# padding zeros.
same_exe_but_signature() {
    local unsigned="$1" signed="$2" again="$scratch/unsigned-again.exe"
    # osslsigncode writes no file that is already there.
    rm -f "$again"
    osslsigncode remove-signature -in "$signed" -out "$again" >/dev/null 2>&1 || return 1
    python3 - "$unsigned" "$again" <<'PYTHON'
import struct, sys
before, after = (open(path, "rb").read() for path in sys.argv[1:3])
checksum = struct.unpack_from("<I", before, 0x3C)[0] + 4 + 20 + 64  # PE signature, file header, to CheckSum
same = (len(after) - len(before) in range(8) and after[len(before):].count(0) == len(after) - len(before)
        and before[:checksum] == after[:checksum] and before[checksum + 4:] == after[checksum + 4:len(before)])
sys.exit(0 if same else 1)
PYTHON
}

same_bytes_but_signatures() {
    local first="$scratch/first-unpacked" second="$scratch/signed-compared" member
    [ "$(cd "$scratch/first" && ls)" = "$(cd "$scratch/signed" && ls)" ] || { echo "the bundles hold other files"; return 1; }
    cmp "$scratch/first/$(basename "$deb")" "$scratch/signed/$(basename "$deb")" || return 1
    mkdir -p "$first" "$second" && unzip -q "$scratch/first/$zip_name" -d "$first" &&
        unzip -q "$scratch/signed/$zip_name" -d "$second" || return 1
    [ "$(unzip -Z1 "$scratch/first/$zip_name")" = "$(unzip -Z1 "$scratch/signed/$zip_name")" ] ||
        { echo "the zips hold other files"; return 1; }
    while IFS= read -r member; do
        case "$member" in
            *.exe) same_exe_but_signature "$first/$member" "$second/$member" || { echo "$member differs"; return 1; } ;;
            *) cmp "$first/$member" "$second/$member" || return 1 ;;
        esac
    done < <(unzip -Z1 "$scratch/first/$zip_name")
}

sums_hold() {
    (cd dist && sha256sum --quiet -c SHA256SUMS)
}

zip_holds_exes_guide_and_notices() {
    [ -f "$zip" ] && [ "${#programs[@]}" -gt 0 ] || return 1
    # An exe for every program, in any order (the package lists them sorted), then the guide and notices.
    [ "$(unzip -Z1 "$zip" | grep '\.exe$' | sort)" = "$(printf '%s.exe\n' "${programs[@]}" | sort)" ] &&
        [ "$(unzip -Z1 "$zip" | grep -v '\.exe$' | tr '\n' ' ')" = "TROUBLESHOOTING.html TROUBLESHOOTING.txt LICENSES.txt " ] || return 1
    mkdir -p "$unpacked" && unzip -q "$zip" -d "$unpacked" || return 1
    deb_file ./usr/share/doc/vornic-update/copyright | sed 's/$/\r/' | cmp - "$unpacked/LICENSES.txt"
}

deb_file() {
    dpkg-deb --fsys-tarfile "$deb" | tar -xO "$1"
}

# The text guide: Windows line ends on every line, and no Markdown left (code quotes, emphasis,
# links, headings' hashes, table pipes).
text_guide_is_plain_crlf() {
    local text="$unpacked/TROUBLESHOOTING.txt" found
    [ -s "$text" ] || return 1
    found="$(grep -n -v $'\r$' "$text" | head -n 3)"
    [ -z "$found" ] || { echo "TROUBLESHOOTING.txt, lines without CRLF:"; echo "$found"; return 1; }
    found="$(tr -d '\r' <"$text" | grep -n -E '`|\*\*|__|\]\(|\]\[|^ {0,3}#{1,6} |^ *\|.*\||\{#' | head -n 5)"
    [ -z "$found" ] || { echo "TROUBLESHOOTING.txt, Markdown left:"; echo "$found"; return 1; }
}

# The web page opens on its own: no script, nothing loaded from elsewhere, every link a place in the
# page; and its style keeps code, where the page quotes the programs' lines, on one line.
html_guide_is_self_contained() {
    local page="$unpacked/TROUBLESHOOTING.html" target found=0
    [ -s "$page" ] || return 1
    if grep -n -i -E '<script|<link|<img|<iframe|<object|<embed|@import|url\(|src=|javascript:' "$page"; then
        return 1
    fi
    while IFS= read -r target; do
        case "$target" in
            '#'?*) grep -qF "id=\"${target#\#}\"" "$page" || { echo "TROUBLESHOOTING.html: no place $target"; found=1; } ;;
            *) echo "TROUBLESHOOTING.html: a link out of the page: $target"; found=1 ;;
        esac
    done < <(grep -o -E 'href="[^"]*"' "$page" | sed 's/^href="//; s/"$//' | sort -u)
    grep -qE 'code \{[^}]*white-space: nowrap' "$page" || { echo "TROUBLESHOOTING.html: its style lets code wrap"; found=1; }
    return "$found"
}

# The signed build differs from the unsigned one in the exes alone, and each of its exes carries a
# SHA-256 signature by the throwaway code-signing certificate with a timestamp by the throwaway
# timestamp authority, both verified against the throwaway root. An exe changed after signing fails
# the same verification; an unsigned exe has no signature.
signatures_verify() {
    local program file report
    mkdir -p "$signed" && unzip -q "$scratch/signed/$zip_name" -d "$signed" || return 1
    cmp "$scratch/signed/$(basename "$deb")" "$deb" || return 1
    for file in TROUBLESHOOTING.html TROUBLESHOOTING.txt LICENSES.txt; do
        cmp "$signed/$file" "$unpacked/$file" || return 1
    done
    for program in "${programs[@]}"; do
        report="$(osslsigncode verify -in "$signed/$program.exe" -CAfile "$pki/ca.pem" -TSA-CAfile "$pki/ca.pem" 2>&1)" ||
            { echo "$program.exe: signature not verified:"; echo "$report"; return 1; }
        grep -qE 'digest algorithm *: SHA256' <<<"$report" &&
            grep -qF 'CN=MIRENTA throwaway code signing' <<<"$report" &&
            grep -qF 'Timestamp Server Signature verification: ok' <<<"$report" ||
            { echo "$program.exe: the signature is not SHA-256 by our certificate, with our timestamp:"; echo "$report"; return 1; }
        cp "$signed/$program.exe" "$scratch/tampered.exe"
        printf 'X' | dd of="$scratch/tampered.exe" bs=1 seek=1024 conv=notrunc status=none
        if osslsigncode verify -in "$scratch/tampered.exe" -CAfile "$pki/ca.pem" -TSA-CAfile "$pki/ca.pem" >/dev/null 2>&1; then
            echo "$program.exe: still verified after a change"
            return 1
        fi
        if osslsigncode verify -in "$unpacked/$program.exe" -CAfile "$pki/ca.pem" >/dev/null 2>&1; then
            echo "$program.exe: the unsigned build carries a signature"
            return 1
        fi
    done
}

# Checked against the "no-bridge" row of the tests' scenario table.
exe_runs_without_bridge() {
    local run="$scratch/run" status=0
    mkdir -p "$run"
    (cd "$run" && "$wine_run" "$signed/vornic-update.exe" </dev/null >out 2>err) || status=$?
    echo "$status" >"$run/status"
    build/vornic-scenario check no-bridge "$run"
}

# vornic-info.exe from the zip: its JSON and status with no bridge, as the "info-no-bridge" row says.
info_exe_runs_without_bridge() {
    local run="$scratch/info-run" status=0
    mkdir -p "$run"
    (cd "$run" && "$wine_run" "$signed/vornic-info.exe" --json </dev/null >out 2>err) || status=$?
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

# docs/dev/release.md derives the releases the package installs on from this line, so it must quote it.
release_notes_quote_depends() {
    git show HEAD:docs/dev/release.md | grep -F -- "Depends: $(dpkg-deb -f "$deb" Depends)" >/dev/null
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
            vornic-station) description="$(git show HEAD:CMakeLists.txt | sed -n 's/^set(VORNIC_STATION_DESCRIPTION "\(.*\)")$/\1/p')" ;;
            *) echo "$program: no description to compare with"; return 1 ;;
        esac
        cmake -DPROGRAM="$unpacked/$program.exe" -DOBJCOPY=x86_64-w64-mingw32-objcopy -DVERSION="$version" \
            -DPRODUCT_NAME="$(dpkg-deb -f "$deb" Package)" -DDESCRIPTION="$description" -DFILE_NAME="$program.exe" \
            -DCOMPANY_NAME="$maker" -DLEGAL_COPYRIGHT="Copyright $maker. All rights reserved." \
            -DWORK_DIR="$scratch" -P tests/windows_version_resource.cmake >/dev/null || return 1
    done
}

# Every fixed text the tool prints, up to its first format field, appears word for word on one line
# of the guide: in its source, in the text, and in the web page as code (which the page never wraps):
# inline, or a line of a code block, which the page's copy below marks as <code> too. The lines and
# the guide's source are read from the commit, as release.sh builds the bundle from it.
guide_quotes_every_line() {
    local missing=0 line
    git show HEAD:docs/troubleshooting.md >"$scratch/guide.md" &&
        tr -d '\r' <"$unpacked/TROUBLESHOOTING.txt" >"$scratch/guide.txt" &&
        sed 's/&lt;/</g; s/&gt;/>/g; s/&quot;/"/g; s/&#39;/'"'"'/g; s/&amp;/\&/g' "$unpacked/TROUBLESHOOTING.html" |
        awk '/<pre[ >]/ { in_block = 1; sub(/.*<pre[^>]*><code>/, "") }
             in_block { if (sub(/<\/code><\/pre>.*/, "")) in_block = 0; print "<code>" $0; next }
             { print }' >"$scratch/guide.html" ||
        return 1
    while IFS= read -r line; do
        grep -qF -- "$line" "$scratch/guide.md" || { echo "not in the guide: $line"; missing=1; }
        grep -qF -- "$line" "$scratch/guide.txt" || { echo "not whole on a line of TROUBLESHOOTING.txt: $line"; missing=1; }
        grep -qF -- "<code>$line" "$scratch/guide.html" || { echo "not whole in code in TROUBLESHOOTING.html: $line"; missing=1; }
    done < <({
        git grep -ohE '"[A-Z][^"]*(\\r|\\n)"' HEAD -- 'app/*.cpp' 'console/*.cpp' 'update/*.cpp'
        git grep -ohE '"[A-Z][^"]*"' HEAD -- update/reboot_instruction.h  # printed with its line ends added
    } | sed -E 's/^"//; s/(\\[rn])+"$//; s/"$//; s/%.*//' | sort -u)
    [ "$missing" -eq 0 ]
}

vornic_check "two builds, one signed, are the same bytes but for the signatures" same_bytes_but_signatures
vornic_check "SHA256SUMS" sums_hold
vornic_check "zip holds the exes, the guide and the CRLF notices" zip_holds_exes_guide_and_notices
vornic_check "zip's text guide is CRLF text without Markdown" text_guide_is_plain_crlf
vornic_check "zip's web guide is self-contained" html_guide_is_self_contained
vornic_check "signed build: signatures and timestamps verify" signatures_verify
vornic_check "signed exe from the zip, no bridge, under Wine" exe_runs_without_bridge
vornic_check "signed vornic-info.exe from the zip, no bridge, under Wine" info_exe_runs_without_bridge
vornic_check "deb holds the guide" deb_holds_guide
vornic_check "lintian finds no error, warning or hardening note in the deb" lintian_accepts_deb
vornic_check "hardening-check passes the deb's programs" deb_programs_are_hardened
vornic_check "deb's Depends names versioned libc6 and libstdc++6" depends_are_versioned
vornic_check "docs/dev/release.md quotes the deb's Depends" release_notes_quote_depends
vornic_check "every program's manual page renders without warnings" manual_pages_render
vornic_check "changelog's top entry is the version in CMakeLists.txt" changelog_names_the_version
vornic_check "exes' version resources name the version, the maker and the exe" exe_version_is_deb_version
vornic_check "exes' PE headers ask for ASLR and DEP" exes_ask_for_aslr_and_dep
vornic_check "guide quotes every line the tool prints" guide_quotes_every_line

echo "release check: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
