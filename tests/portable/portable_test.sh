#!/bin/bash
# The portable updater (a KESTREL_PORTABLE_LINUX build) where a desktop offers the least: a minimal
# Debian 12 root (minimal-root.sh) with glibc, libX11, libXext and libudev and nothing else, no
# fonts and no fontconfig configuration.
#   portable_test.sh BUILD_DIR      (as root, with DISPLAY and XAUTHORITY of an Xvfb server)
# Checks: no glibc symbol newer than 2.34; ldd lists only glibc's own libraries; a silent update of
# the simulated keyboard; a whole update in the window, driven by xdotool, with the body text drawn
# in the title font; without libX11 the window mode says so and ends while -silent still works;
# without libudev a real-keyboard run says so.
set -u

build=$1
here=$(cd "$(dirname "$0")" && pwd)
FAILURES=0
# shellcheck source=../support/xwindows.sh
. "$here/../support/xwindows.sh"

# --- Symbol versions: nothing newer than GLIBC_2.34, in both programs.
for exe in kestrel kestrel-pack; do
    newer=$(objdump -T "$build/bin/$exe" | grep -oE 'GLIBC_[0-9]+\.[0-9]+' | sort -uV |
        awk -F'[_.]' '$2 > 2 || ($2 == 2 && $3 > 34)')
    if [ -n "$newer" ]; then
        fail "$exe needs $(echo $newer): $(objdump -T "$build/bin/$exe" | grep -E "$(echo $newer | tr ' ' '|')" | awk '{print $NF}' | tr '\n' ' ')"
    else
        echo "$exe: newest glibc symbol $(objdump -T "$build/bin/$exe" | grep -oE 'GLIBC_[0-9.]+' | sort -uV | tail -n1)"
    fi
done

root=$(bash "$here/minimal-root.sh") || { echo "FAIL: no minimal root"; exit 1; }
inside=/tmp/kestrel-portable.$$
work=$root$inside
libdir=$root/usr/lib/x86_64-linux-gnu
hidden=""
proc_mounted=0
cleanup() {
    local lib
    for lib in $hidden; do mv -f "$libdir/$lib.hidden" "$libdir/$lib"; done
    [ -n "${PID:-}" ] && kill "$PID" 2>/dev/null && wait "$PID" 2>/dev/null
    [ $proc_mounted -eq 1 ] && umount "$root/proc"
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP
mkdir -p "$work"
cp "$build/bin/kestrel-demo" "$work/kestrel-demo"
[ -n "${XAUTHORITY:-}" ] && cp "$XAUTHORITY" "$work/xauth"
# The updater reads its own file (the package) through /proc/self/exe.
mountpoint -q "$root/proc" || { mount -t proc proc "$root/proc" && proc_mounted=1; }

# Runs a command in the root with a clean environment plus the given VAR=value words.
in_root() {
    chroot "$root" /usr/bin/env -i PATH=/usr/bin:/bin HOME="$inside" XDG_RUNTIME_DIR="$inside" "$@"
}
# Hides a library of the root for a while (cleanup puts it back if the test is cut short).
hide() { mv "$libdir/$1" "$libdir/$1.hidden" && hidden="$hidden $1"; }
unhide() { mv "$libdir/$1.hidden" "$libdir/$1" && hidden=${hidden/ $1/}; }

# --- ldd: glibc's libraries only (the rest is inside the file or loaded when needed).
libs=$(in_root ldd "$inside/kestrel-demo" 2>&1)
echo "$libs"
while read -r name _ path _; do
    case $name in linux-vdso.so.*) continue ;; esac
    [ "${path:0:1}" = / ] || path=$name
    owner=$(in_root dpkg -S "$path" 2>/dev/null | head -n1 | cut -d: -f1)
    [ -z "$owner" ] && owner=$(in_root dpkg -S "$(in_root readlink -f "$path")" 2>/dev/null | head -n1 | cut -d: -f1)
    case $owner in
        libc6) ;;
        *) fail "ldd lists $name ($path, package '${owner:-none}'), not a glibc library" ;;
    esac
done <<<"$libs"

# --- Silent update of the simulated keyboard.
out=$(in_root KESTREL_HID=sim KESTREL_SIM=time-scale=20 timeout 60 "$inside/kestrel-demo" -silent 2>&1)
code=$?
[ $code -eq 0 ] || fail "silent update in the minimal root ended with $code: $out"

# --- The window: a whole update, under the caller's X server.
if [ -z "${DISPLAY:-}" ]; then
    fail "no DISPLAY: run this under xvfb-run"
else
    in_root DISPLAY="$DISPLAY" XAUTHORITY="$inside/xauth" KESTREL_DEBUG=1 KESTREL_HID=sim KESTREL_SIM=time-scale=5 \
        "$inside/kestrel-demo" >"$work/window.log" 2>&1 &
    PID=$!
    if ! wait_window 500x384 20 >/dev/null; then
        fail "window mode in the minimal root: no main window; its output:"$'\n'"$(cat "$work/window.log")"
    else
        sleep 1.5
        xdotool mousemove 257 346 click 1
        if ! found=$(wait_window 436x269 60); then
            fail "window mode in the minimal root: no result dialog"
        else
            read -r _ x y <<<"$found"
            xdotool mousemove $((x + 222)) $((y + 235)) click 1
        fi
    fi
    for _ in $(seq 1 100); do kill -0 "$PID" 2>/dev/null || break; sleep 0.1; done
    if kill -0 "$PID" 2>/dev/null; then
        fail "window mode in the minimal root: still running after the dialog's OK"
    else
        wait "$PID"
        code=$?
        [ $code -eq 0 ] || fail "window mode in the minimal root ended with $code"
    fi
    PID=
    grep -q 'drawing with the private font' "$work/window.log" ||
        fail "the body text did not fall back to the title font; output:"$'\n'"$(cat "$work/window.log")"
fi

# --- Without libX11: the window mode says so and ends; -silent still updates.
hide libX11.so.6
out=$(in_root DISPLAY="${DISPLAY:-:0}" XAUTHORITY="$inside/xauth" KESTREL_HID=sim timeout 20 "$inside/kestrel-demo" 2>&1)
code=$?
case $out in
    *"libX11.so.6 cannot be loaded"*) echo "without libX11: $out" ;;
    *) fail "window mode without libX11 (exit $code) did not say so: $out" ;;
esac
[ $code -ne 124 ] || fail "window mode without libX11 did not end"
out=$(in_root DISPLAY="${DISPLAY:-:0}" KESTREL_HID=sim KESTREL_SIM=time-scale=20 timeout 60 "$inside/kestrel-demo" -silent 2>&1)
code=$?
[ $code -eq 0 ] || fail "silent update without libX11 ended with $code: $out"
unhide libX11.so.6

# --- Without libudev: a run for a real keyboard says why none can be found.
hide libudev.so.1
out=$(in_root timeout 60 "$inside/kestrel-demo" -silent 2>&1)
code=$?
case $out in
    *"libudev.so.1 cannot be loaded"*) echo "without libudev (exit $code): $out" ;;
    *) fail "a run without libudev (exit $code) did not say so: $out" ;;
esac
[ $code -eq 2 ] || fail "a run without libudev ended with $code, not 2 (no keyboard)"
unhide libudev.so.1

[ $FAILURES -eq 0 ] && echo "portable_test: all checks passed"
exit $((FAILURES > 0))
