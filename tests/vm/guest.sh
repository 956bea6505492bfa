#!/bin/bash
# Runs inside the test VM as its first process, on the host's root (read-only) with tmpfs on /tmp
# and /run: loads uhid and hid-generic, then for each case starts kestrel-vkbd, runs the real
# updater silently against the kernel's hidraw node of the virtual keyboard (no KESTREL_HID), and
# checks the exit code, the dumped flash and version area, and what the updater said. The last line
# on the console sums up for the host: "KESTREL-VM-END passed=N failed=M".
set -u
build=$1
only=${2:-}  # a comma-separated list of case ids to run; empty: all
export PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/tmp LANG=C.UTF-8
export KESTREL_DISPLAY=headless
unset KESTREL_HID
cd /tmp || exit 1

pack=$build/bin/kestrel-pack
demo=$build/bin/kestrel-demo
vkbd=$build/bin/kestrel-vkbd
passed=0
failed=0

finish() {
    echo "KESTREL-VM-END passed=$passed failed=$failed"
    sync
    echo o >/proc/sysrq-trigger  # power off; the host runs qemu with -no-reboot
    sleep 10
}

modprobe uhid && modprobe hid-generic || { echo "vm: cannot load uhid and hid-generic"; failed=1; finish; }

# What a full update leaves in the keyboard: image 0 of the demo package (layout 0x0409) and its
# version record as the updater writes it (length 26, "V1.2.30" in UTF-16, zero-padded, then the
# record from byte 30).
"$pack" --demo-images /tmp/images >/dev/null || { echo "vm: kestrel-pack --demo-images failed"; failed=1; finish; }
{
    printf '\x1a\x00\x00\x00'
    printf 'V\0001\000.\0002\000.\0003\0000\000'
    head -c 12 /dev/zero
    tail -c +31 /tmp/images/record0.bin
} >/tmp/expected.ver

# Waits up to 15 s for a hidraw node of the HID device with `vid:pid` (upper-case hex).
wait_for_node() {
    local want="0003:0000${1%:*}:0000${1#*:}" n
    for n in $(seq 1 150); do
        grep -qsx "HID_ID=$want" /sys/class/hidraw/hidraw*/device/uevent && return 0
        sleep 0.1
    done
    return 1
}

# run_case ID NAME EXPECTED_EXIT FIRST_DEVICE RUNNER 'VKBD OPTIONS' 'KESTREL_SIM ITEMS' [TEXT THE UPDATER MUST SAY]
run_case() {
    local id=$1 name=$2 expect=$3 device=$4 runner=$5 options=$6 sim=$7 says=${8:-}
    if [ -n "$only" ] && [[ ",$only," != *",$id,"* ]]; then
        return
    fi
    local why="" start rc
    rm -f /tmp/flash.bin /tmp/flash.bin.ver /tmp/flash.bin.strict
    # time-scale: the keyboard re-enumerates after 100 ms instead of 500 ms. The keyboard counts the
    # requests a real one would not take (PATH.strict) without dropping them.
    # shellcheck disable=SC2086
    KESTREL_SIM="time-scale=5;dump=/tmp/flash.bin;$sim" "$vkbd" $options >/tmp/vkbd.log 2>&1 &
    local vkbd_pid=$!
    start=$(date +%s)
    if ! wait_for_node "$device"; then
        why="no hidraw node for $device"
        rc=none
    else
        case "$runner" in
            root) KESTREL_DEBUG=1 timeout 150 "$demo" -silent >/tmp/updater.log 2>&1 ;;
            nobody) KESTREL_DEBUG=1 timeout 150 setpriv --reuid=nobody --regid=nogroup --clear-groups \
                        "$demo" -silent >/tmp/updater.log 2>&1 ;;
        esac
        rc=$?
    fi
    kill -TERM "$vkbd_pid"
    wait "$vkbd_pid"
    local vkbd_rc=$?
    if [ -z "$why" ]; then
        if [ "$rc" != "$expect" ]; then
            why="exit code $rc, expected $expect"
        elif [ "$vkbd_rc" -ne 0 ]; then
            why="kestrel-vkbd ended with $vkbd_rc"
        elif [ "$expect" -eq 0 ] && ! cmp -s /tmp/flash.bin /tmp/images/image0.bin; then
            why="the flash differs from image 0"
        elif [ "$expect" -eq 0 ] && ! cmp -s /tmp/flash.bin.ver /tmp/expected.ver; then
            why="the version area differs from the version record"
        elif [ -n "$says" ] && ! grep -qF -- "$says" /tmp/updater.log; then
            why="the updater did not say: $says"
        elif ! grep -qx "padding 0" /tmp/flash.bin.strict || ! grep -qx "report-id 0" /tmp/flash.bin.strict; then
            why="requests with stray bytes or a wrong report id: $(tr '\n' ' ' </tmp/flash.bin.strict)"
        fi
    fi
    # Requests closer than 3 ms are only reported: delivery through the kernel to a process on one
    # emulated CPU can bunch requests that the updater sent far enough apart.
    local pacing
    pacing=$(sed -n 's/^pacing //p' /tmp/flash.bin.strict 2>/dev/null)
    local took=$(($(date +%s) - start))
    if [ -z "$why" ]; then
        echo "vm: $name: ok (exit $rc, ${took} s, ${pacing:-no} requests under 3 ms apart)"
        passed=$((passed + 1))
    else
        echo "vm: $name: FAILED: $why (${took} s)"
        echo "--- kestrel-vkbd:"; cat /tmp/vkbd.log
        echo "--- updater (last lines):"; tail -n 80 /tmp/updater.log
        failed=$((failed + 1))
    fi
}

ap=37A1:0101
iap=37A1:0F01
# Without udevd the updater's hotplug watch follows the kernel's own uevents.
run_case plain "plain update" 0 $ap root "" ""
run_case report-ids "report ids" 0 $ap root "" "report-id=5"
run_case keyboard-noise "keyboard and vendor collections on one node, noise reports" 0 $ap root "--keyboard-collection" "fault=noise"
# From here on udevd runs, and the watch follows udev's events.
if [ -x /lib/systemd/systemd-udevd ]; then
    /lib/systemd/systemd-udevd --daemon || echo "vm: systemd-udevd did not start"
    udevadm settle --timeout=10
    echo "vm: systemd-udevd running"
else
    echo "vm: FAILED: no /lib/systemd/systemd-udevd"
    failed=$((failed + 1))
fi
run_case boot-mode "keyboard starting in boot mode (with udevd)" 0 $iap root "" "keyboard=iap"
run_case checksum "checksum fault (with udevd)" 1 $ap root "" "fault=checksum-always"
run_case unplug "unplug during the write (with udevd)" 1 $ap root "" "fault=unplug-during-write"
run_case permission "non-root user, node it may not open (with udevd)" 2 $ap nobody "" "" \
    "matches this keyboard (37a1:0101) but cannot be opened: permission denied."
finish
