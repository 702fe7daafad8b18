#!/bin/busybox sh
# The guest's first stage, PID 1 of the initramfs that scripts/test-vm.sh builds: loads the modules,
# mounts the host's root (read-only) and the share (read-write), then hands over to guest-init.sh
# inside the host's root, where the host's own programs run.
/bin/busybox --install -s /bin
export PATH=/bin

fail() {
    echo "init: $*" >/dev/console
    poweroff -f
}

mount -t proc proc /proc
mount -t sysfs sysfs /sys
mount -t devtmpfs devtmpfs /dev
while read -r module parameters; do
    # Parameters stay unquoted: each word is one parameter.
    insmod "/modules/$module" $parameters || fail "cannot load $module"
done </modules/order

# Large messages make 9p far faster; the read-only root may be cached freely.
mount -t 9p -o trans=virtio,version=9p2000.L,msize=512000,cache=loose,ro root /newroot || fail "cannot mount the host's root"
# The guest's own writable /tmp and /run, in place before the shares: a repository cloned under
# /tmp (as CI may do) must not be covered by them.
mount -t tmpfs tmpfs /newroot/tmp || fail "cannot mount /tmp"
mount -t tmpfs tmpfs /newroot/run || fail "cannot mount /run"
# cache=mmap lets programs map files of the share shared and writable.
mount -t 9p -o trans=virtio,version=9p2000.L,msize=512000,cache=mmap share /share || fail "cannot mount the share"
set -a
. /share/vm.env
set +a
case "$VORNIC_REPO" in
/tmp/* | /run/*)
    mkdir -p "/newroot$VORNIC_REPO"
    mount -t 9p -o trans=virtio,version=9p2000.L,msize=512000,cache=loose,ro repo "/newroot$VORNIC_REPO" ||
        fail "cannot mount the repository at $VORNIC_REPO"
    ;;
esac
mkdir -p "/newroot$VORNIC_VM_SHARE"
mount --move /share "/newroot$VORNIC_VM_SHARE" || fail "cannot place the share at $VORNIC_VM_SHARE"
for folder in proc sys dev; do
    mount --move "/$folder" "/newroot/$folder"
done
exec chroot /newroot /bin/bash "$VORNIC_REPO/scripts/vm/guest-init.sh"
