# Installs, with apt-get, whatever the build needs and this machine lacks. Sourced by the other scripts.
# `vornic_install_missing --no-install-recommends PACKAGE...` leaves out what those packages only
# recommend.

# What each script installs beyond the build's own packages. Each script installs its own line;
# .ci/run also installs the later steps' lines ahead, while its first step works.
declare -A vornic_needs=(
    [lint]="python3 clang-format clang-tidy clang g++-mingw-w64-x86-64-posix"
    # The image tests make real archives, compressed files and programs with the tools that make them.
    [test]="gzip bzip2 xz-utils zstd 7zip gcab zip binutils g++-mingw-w64-x86-64-posix"
    [fuzz]="clang libclang-rt-14-dev"
    [package]="dpkg-dev"
    [check-package]="man-db"
    [test-windows]="g++-mingw-w64-x86-64-posix googletest wine wine64"
    [test-vm]="qemu-system-x86 busybox-static udev wine wine64 usbutils tcpdump time g++-mingw-w64-x86-64-posix googletest"
    [release]="g++-mingw-w64-x86-64-posix zip dpkg-dev pandoc"
    [check-release]="g++-mingw-w64-x86-64-posix zip unzip wine wine64 dpkg-dev lintian man-db pandoc osslsigncode openssl busybox-static"
    [firmware-corpus]="binutils-arm-none-eabi libnewlib-arm-none-eabi binutils-avr avr-libc sdcc"
)
# hardening-check comes with devscripts, whose recommendations are a packager's whole tool box: it is
# installed with --no-install-recommends.
vornic_needs_bare="devscripts"

vornic_install_missing() {
    local options=()
    if [ "${1:-}" = --no-install-recommends ]; then
        options+=("$1")
        shift
    fi
    local wanted=(cmake g++ make pkg-config libhidapi-dev libhidapi-hidraw0 libgtest-dev nlohmann-json3-dev libcli11-dev libpcap-dev "$@")
    local missing=()
    for package in "${wanted[@]}"; do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing: ${missing[*]}"
    local sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    # Another apt run (an unattended upgrade, a second script) may hold the lock for a while.
    local install=(env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq -o DPkg::Lock::Timeout=300
        "${options[@]}" "${missing[@]}")
    [ -z "$sudo" ] || install=(sudo "${install[@]}")
    # The package lists are fetched once an hour at most (CI's scripts each install a few packages);
    # an install they are too old for fetches them and tries again.
    local fetched=/tmp/vornic-apt-lists-fetched
    if [ -n "$(find "$fetched" -mmin -60 2>/dev/null)" ] && "${install[@]}" >/dev/null 2>&1; then
        return 0
    fi
    $sudo apt-get update -qq -o DPkg::Lock::Timeout=300 && touch "$fetched"
    "${install[@]}" >/dev/null
}

# Checks that end in "<label>: N passed, M failed": `vornic_check NAME COMMAND...` runs the command,
# counts it, and names it when it fails. Set `check_label` first.
passed=0
failed=0
vornic_check() {
    local name="$1"
    shift
    if "$@"; then
        passed=$((passed + 1))
    else
        echo "$check_label: $name: FAILED"
        failed=$((failed + 1))
    fi
}
