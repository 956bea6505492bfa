#!/usr/bin/env bash
# The updater's main job on a fresh machine, in one command: installs what is missing
# (scripts/setup.sh), builds the demo updater (build/bin/kestrel-demo) and lets it update the
# simulated keyboard with the demo package. With a display it opens the updater's window (click
# Update); without one it runs the update silently and says in words what happened and the exit code.
#   scripts/demo.sh [-silent] [other options of the updater]
set -uo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh || exit 1
launcher=()
if command -v ccache >/dev/null; then
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
    export CCACHE_BASEDIR=$PWD CCACHE_NOHASHDIR=1
fi
echo "demo: building build/bin/kestrel-demo"
cmake -S . -B build "${launcher[@]}" >/dev/null || exit 1
cmake --build build -j"${KESTREL_JOBS:-2}" --target kestrel-demo >/dev/null || exit 1

export KESTREL_HID=sim
silent=0
for a in "$@"; do [ "$a" = -silent ] && silent=1; done
if [ -n "${DISPLAY:-}" ] && [ $silent -eq 0 ]; then
    echo "demo: the updater's window, against the simulated keyboard: click Update, then OK on the result"
    build/bin/kestrel-demo "$@"
    code=$?
    echo "demo: the window closed (exit code $code)"
    exit $code
fi

[ $silent -eq 1 ] || set -- -silent "$@"
echo "demo: no display, so the update runs silently: kestrel-demo $*"
build/bin/kestrel-demo "$@"
code=$?
case $code in
    0) meaning="updated: the simulated keyboard now runs the demo package's firmware" ;;
    1) meaning="the update failed" ;;
    2) meaning="no keyboard was found" ;;
    3) meaning="no update was performed (refused: no image for the keyboard, or its firmware is not older)" ;;
    *) meaning="the updater ended unexpectedly" ;;
esac
echo "demo: exit code $code: $meaning"
exit $code
