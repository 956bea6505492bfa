#!/bin/bash
# kestrel-demo under an X server (run inside xvfb-run with a 1024x768x24 screen) against the
# simulated keyboard, driven by xdotool and checked through screenshots (ImageMagick): the shaped
# 500 x 384 window at (0, 0) with its title, texts and buttons (each box compared on its own), the
# progress strip advancing after a click on OK, each result dialog centred over the window, the exit
# code 0 after a click on its OK, and the status line of each state the window can be held in (its
# box only, against status-STATE.png).
#
#   gui_demo_test.sh DEMO REFDIR                 compare with the references in REFDIR
#   gui_demo_test.sh DEMO REFDIR --update-refs   write the references instead
#   gui_demo_test.sh DEMO REFDIR --screenshots DIR   also keep full-size screenshots in DIR
set -u

DEMO=$1
REFDIR=$2
MODE=${3:-compare}
SHOTS=${4:-}
if [ -n "$SHOTS" ]; then
    mkdir -p "$SHOTS" || { echo "gui_demo_test: cannot make $SHOTS" >&2; exit 1; }
fi
WORK=$(mktemp -d)
trap 'kill $PID 2>/dev/null; rm -rf "$WORK"' EXIT
PID=0
FAILURES=0

# shellcheck source=../support/xwindows.sh
. "$(dirname "$0")/../support/xwindows.sh"

# Screen part WxH+X+Y into a PNG file.
grab() { import -window root -crop "$1" +repage "$2"; }

# Pixels differing by more than 10% between two pictures of the same size.
differing() { compare -metric AE -fuzz 10% "$1" "$2" null: 2>&1 | sed 's/ .*//'; }

# Checks the screen part $2 (scaled by $3 percent) against the reference $1.png, allowing $4 per
# cent of its pixels to differ.
check_region() {
    local name=$1 geometry=$2 scale=$3 allowed=$4
    grab "$geometry" "$WORK/$name-full.png"
    convert "$WORK/$name-full.png" -resize "$scale%" "$WORK/$name.png"
    if [ "$MODE" = "--update-refs" ]; then
        cp "$WORK/$name.png" "$REFDIR/$name.png"
        return
    fi
    local diff total
    diff=$(differing "$WORK/$name.png" "$REFDIR/$name.png")
    total=$(identify -format '%[fx:w*h]' "$REFDIR/$name.png")
    echo "$name: $diff of $total pixels differ"
    if ! [ "$diff" -le $(( total * allowed / 100 )) ] 2>/dev/null; then
        fail "$name: $diff of $total pixels differ from the reference"
        cp "$WORK/$name.png" "${TMPDIR:-/tmp}/kestrel-gui-$name.png" 2>/dev/null
    fi
}

keep_shot() { [ -n "$SHOTS" ] && grab 500x384+0+0 "$SHOTS/$1.png"; }

# The status line's box (480 x 28 at 10,300) against the reference status-$1.png, allowing $2 per cent
# (default 1; texts with a number differ in its digits); the whole window is kept as status-$1.
check_status() {
    check_region "status-$1" 480x28+10+300 100 "${2:-1}"
    keep_shot "status-$1"
}

# Each updater runs in a network namespace of its own, so that its single-instance guard (an
# abstract socket, one per network namespace) meets no other test's updater. Without root, a user
# namespace of its own grants that.
if unshare -n true 2>/dev/null; then ISOLATE=(unshare -n); else ISOLATE=(unshare -rn); fi

start_demo() {
    KESTREL_HID=sim KESTREL_SIM="strict=1;$2" "${ISOLATE[@]}" "$DEMO" &
    PID=$!
    STARTED=$(date +%s.%N)
}

# Clicks at screen point X Y.
click() { xdotool mousemove "$1" "$2" click 1; }

# Waits for the demo to end; checks its exit code.
expect_exit_0() {
    local tries=200
    while kill -0 "$PID" 2>/dev/null && [ $tries -gt 0 ]; do sleep 0.05; tries=$((tries - 1)); done
    if kill -0 "$PID" 2>/dev/null; then
        fail "$1: the demo is still running after its dialog was closed"
        kill "$PID"
        return
    fi
    wait "$PID"
    local code=$?
    [ $code -eq 0 ] || fail "$1: exit code $code"
}

# The filled columns of the progress strip: its pixels that differ from the empty strip, per row, in
# its top rows (its middle carries the lighter track of the unfilled part).
strip_filled() {
    grab 500x6+0+368 "$WORK/strip.png"
    echo $(( $(differing "$WORK/strip.png" "$STRIP_EMPTY_TOP") / 6 ))
}

# The dialog of a result kind: centred over the main window, looking like its reference; closed
# by its OK button. With $2 = stays, the main window stays open after it (an update that was not
# performed) and is closed by its close button.
check_dialog() {
    local name=$1 found id x y
    if ! found=$(wait_window 436x269 30); then
        fail "$name: no result dialog"
        return
    fi
    read -r id x y <<<"$found"
    [ "$x,$y" = "32,57" ] || fail "$name: dialog at $x,$y, not centred over the window at 32,57"
    sleep 0.3
    check_region "dialog-$name" 436x269+32+57 25 1
    # The run has ended: the strip box shows the background again.
    grab 500x16+0+368 "$WORK/strip.png"
    local left
    left=$(differing "$WORK/strip.png" "$STRIP_BACKGROUND")
    [ "$left" -le 80 ] || fail "$name: the progress strip still shows behind the dialog ($left pixels)"
    keep_shot "$name"
    click $((32 + 222)) $((57 + 235))
    if [ "${2:-}" = stays ]; then
        sleep 0.5
        window_of_size 436x269 >/dev/null && fail "$name: the dialog is still open after its OK"
        window_of_size 500x384 >/dev/null || fail "$name: the main window closed with the dialog"
        click 485 18   # the main window's close button
    fi
    expect_exit_0 "$name"
}

RES=$(dirname "$0")/../../res
STRIP_EMPTY=$WORK/strip-empty.png
STRIP_BACKGROUND=$WORK/strip-background.png
convert "$RES/strip_empty.jpg" "$STRIP_EMPTY"
STRIP_EMPTY_TOP=$WORK/strip-empty-top.png
convert "$RES/strip_empty.jpg" -crop 500x6+0+0 +repage "$STRIP_EMPTY_TOP"
convert "$RES/main.jpg" -crop 500x16+0+368 +repage "$STRIP_BACKGROUND"

# --- The whole update: start, progress, success.
start_demo success "time-scale=5"
if ! found=$(wait_window 500x384 10); then
    fail "no 500 x 384 main window"
    exit 1
fi
read -r id x y <<<"$found"
[ "$x,$y" = "0,0" ] || fail "main window at $x,$y, not at 0,0"
sleep "$(echo "1 - ($(date +%s.%N) - $STARTED)" | bc | sed 's/^-.*/0/')"
# Each box that carries a text or a button on its own, with little room: a main window without its
# title, a text or a button fails (the boxes are the layout's).
check_region title 266x37+117+35 100 1
check_region layout 97x16+279+99 100 1
check_region version 97x16+270+124 100 1
check_region curversion 97x16+348+148 100 1
check_region button-update 94x34+210+329 100 1
check_region button-close 22x22+474+7 100 1
check_region corner 12x12+0+0 100 0   # the rounded corner shows the screen behind it
check_status ready
keep_shot main

click 257 346   # OK
previous=-1
advanced=0
for _ in $(seq 1 60); do
    sleep 0.1
    window_of_size 436x269 >/dev/null && break
    filled=$(strip_filled)
    [ "$filled" -gt "$previous" ] && [ "$previous" -ge 0 ] && advanced=$((advanced + 1))
    [ "$filled" -gt 200 ] && [ "$filled" -lt 400 ] && [ -n "$SHOTS" ] && [ ! -f "$SHOTS/progress.png" ] &&
        keep_shot progress
    # Two-digit percents only: the digits are all as wide, so the line stays where the reference has it.
    # Past the 120 columns of the segment that moves while the boot-mode device is awaited.
    if [ "$filled" -gt 200 ] && [ "$filled" -lt 400 ] && [ -z "${WRITING_CHECKED:-}" ]; then
        check_status writing 2
        WRITING_CHECKED=1
    fi
    previous=$filled
done
[ $advanced -ge 2 ] || fail "the progress strip did not advance (advanced $advanced times, last $previous columns)"
check_dialog success

# --- The other two result kinds.
start_demo failure "time-scale=50;fault=checksum-always"
wait_window 500x384 10 >/dev/null || fail "failure: no main window"
sleep 0.5
click 257 346
check_dialog failure

start_demo latest "time-scale=5;version=9.0.0"
wait_window 500x384 10 >/dev/null || fail "latest: no main window"
sleep 0.5
click 257 346
check_dialog latest stays

# --- The status line's other states, each compared in its box only (the short ones of a run, such as
# switching, verifying and restarting, are checked in the headless display's frames by
# e2e_status_snapshot_test against references in the same folder).
# status_run NAME SIM: a window against the keyboard SIM describes, a second after the keyboard appeared.
status_run() {
    start_demo "status-$1" "$2"
    wait_window 500x384 10 >/dev/null || { fail "status $1: no main window"; return 1; }
    sleep 1.5
}
close_main() { click 485 18; expect_exit_0 "status $1"; }
# SIGKILL: once the keyboard was told to switch, SIGTERM waits for the update's own end.
stop_demo() { kill -KILL "$PID" 2>/dev/null; wait "$PID" 2>/dev/null; }

status_run none "keyboard=none" && { check_status none; close_main none; }
status_run permission "fault=no-permission" && { check_status permission; close_main permission; }
status_run latest "version=9.0.0" && { check_status latest; close_main latest; }
status_run noimage "layout=0x0411" && { check_status noimage; close_main noimage; }
# The boot-mode device never comes: the countdown, and a strip that shows and moves while it waits.
if status_run waiting "time-scale=2;fault=never-returns"; then
    click 257 346
    sleep 1.5
    check_status waiting 2
    grab 500x16+0+368 "$WORK/wait-1.png"
    sleep 0.4
    grab 500x16+0+368 "$WORK/wait-2.png"
    shown=$(differing "$WORK/wait-1.png" "$STRIP_BACKGROUND")
    moved=$(differing "$WORK/wait-1.png" "$WORK/wait-2.png")
    [ "$shown" -gt 1500 ] || fail "waiting: the strip looks like the background ($shown pixels differ)"
    [ "$moved" -gt 200 ] || fail "waiting: the strip does not move ($moved pixels changed)"
    stop_demo
fi

# --- A silent run waits for nobody, display or not: a refusal is one line on standard error.
KESTREL_HID=sim KESTREL_SIM="time-scale=20;version=9.9.9" \
    timeout 20 "${ISOLATE[@]}" "$DEMO" -silent 2>"$WORK/silent.err"
code=$?
[ $code -eq 3 ] || fail "silent refusal: exit code $code (124: still waiting after 20 s)"
grep -qx 'kestrel: No update needed: the latest firmware is already installed.' "$WORK/silent.err" ||
    fail "silent refusal: no line on standard error: $(cat "$WORK/silent.err")"

[ $FAILURES -eq 0 ] && echo "gui_demo_test: all checks passed"
exit $((FAILURES > 0))
