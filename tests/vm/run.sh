#!/usr/bin/env bash
# The updater against the Linux kernel's own HID stack: boots Debian's kernel under QEMU with this
# machine's root shared read-only over 9p and runs tests/vm/guest.sh there (kestrel-vkbd on uhid,
# the real updater on hidraw). Usage: tests/vm/run.sh BUILD_DIR [CASE,CASE...] (with kestrel-demo,
# kestrel-pack and kestrel-vkbd built; the case ids are those of guest.sh, default all of them).
# Exit 0 when every case passed.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=$(cd "$1" && pwd)
only=${2:-}

# The newest kernel that has both an image in /boot and its modules.
kver=
for image in /boot/vmlinuz-*; do
    v=${image#/boot/vmlinuz-}
    [ -d "/lib/modules/$v" ] && kver=$v
done
[ -n "$kver" ] || { echo "vm: no kernel in /boot with modules (install linux-image-amd64)"; exit 1; }
for tool in qemu-system-x86_64 cpio; do
    command -v "$tool" >/dev/null || { echo "vm: $tool is missing"; exit 1; }
done
[ -x /bin/busybox ] || { echo "vm: /bin/busybox is missing (install busybox-static)"; exit 1; }

work=$(mktemp -d /tmp/kestrel-vm.XXXXXX)
trap 'rm -rf "$work"' EXIT

# The initramfs: busybox, the init script, and the modules that reach the 9p share, in load order.
mkdir -p "$work/initrd/bin" "$work/initrd/lib/modules"
cp /bin/busybox "$work/initrd/bin/busybox"
cp "$here/init" "$work/initrd/init"
for m in virtio_ring virtio virtio_pci_legacy_dev virtio_pci_modern_dev virtio_pci netfs fscache 9pnet 9pnet_virtio 9p; do
    file=$(modinfo -k "$kver" -n "$m" 2>/dev/null) || continue
    case "$file" in
        *.ko) cp "$file" "$work/initrd/lib/modules/$m.ko" ;;
        *.ko.xz) xz -dc "$file" >"$work/initrd/lib/modules/$m.ko" ;;
        *.ko.zst) zstd -qdc "$file" >"$work/initrd/lib/modules/$m.ko" ;;
        *) continue ;;  # built in
    esac
    echo "$m.ko" >>"$work/initrd/lib/modules/order"
done
(cd "$work/initrd" && find . | cpio -o -H newc --quiet) >"$work/initrd.img"

# KVM only when it is the real one: another module's /dev/kvm can hang a stock kernel at boot.
accel=(-accel tcg -cpu max)
if [ -r /dev/kvm ] && [ -w /dev/kvm ] && { [ -d /sys/module/kvm_intel ] || [ -d /sys/module/kvm_amd ]; }; then
    accel=(-accel kvm -cpu host)
fi
echo "vm: kernel $kver, ${accel[*]}"

timeout 420 qemu-system-x86_64 "${accel[@]}" -smp 1 -m 1536 -nographic -no-reboot \
    -kernel "/boot/vmlinuz-$kver" -initrd "$work/initrd.img" \
    -append "console=ttyS0 panic=-1 quiet loglevel=3 kestrel.script=$here/guest.sh kestrel.build=$build kestrel.only=$only kestrel.keep=$root:$build" \
    -virtfs local,path=/,mount_tag=hostroot,security_model=none,readonly=on,multidevs=remap \
    -nic none </dev/null 2>&1 | sed -u 's/\x1b\[[0-9;?]*[a-zA-Z]//g; s/\x1bc//g; s/\r//g' | tee "$work/console.log" || true

summary=$(grep -a '^KESTREL-VM-END ' "$work/console.log" | tail -n 1)
[ -n "$summary" ] || { echo "vm: the guest did not finish"; exit 1; }
case "$summary" in
    "KESTREL-VM-END passed=0 "*) exit 1 ;;
    *" failed=0") exit 0 ;;
    *) exit 1 ;;
esac
