#!/bin/bash
# Makes (or finds in its cache) a minimal Debian 12 root with only the shared libraries the portable
# updater may use from the machine: debootstrap --variant=minbase plus libx11-6, libxext6 and
# libudev1. Prints the root's path. Needs root (debootstrap and chroot).
#   minimal-root.sh [CACHE_DIR]      default: /var/cache/kestrel or ~/.cache/kestrel
# The root is kept under CACHE_DIR, keyed by the suite and the package list, and made again only
# when that key changes or the root is incomplete. The apt mirror is the one this machine's apt
# sources use for the suite.
set -euo pipefail

suite=bookworm
packages=libx11-6,libxext6,libudev1
if [ $# -ge 1 ]; then
    cache=$1
elif [ -w /var/cache ]; then
    cache=/var/cache/kestrel
else
    cache=${XDG_CACHE_HOME:-$HOME/.cache}/kestrel
fi
key=$(echo "$suite $packages minbase" | sha256sum | cut -c1-12)
root=$cache/minimal-root-$suite-$key

# The suite's mirror from /etc/apt/sources.list(.d): one-line "deb [options] URI suite ..." entries or
# deb822 paragraphs (URIs:, Suites:).
mirror_of_suite() {
    local found
    found=$(cat /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null |
        sed -E 's/\[[^]]*\]//' | awk -v s="$suite" '$1 == "deb" && $3 == s { print $2; exit }')
    if [ -z "$found" ]; then
        found=$(cat /etc/apt/sources.list.d/*.sources 2>/dev/null | awk -v s="$suite" '
            /^[[:space:]]*$/ { if (uri != "" && match(" " suites " ", " " s " ")) { print uri; exit } uri = ""; suites = "" }
            /^URIs:/ { uri = $2 }
            /^Suites:/ { $1 = ""; suites = $0 }
            END { if (uri != "" && match(" " suites " ", " " s " ")) print uri }' | head -n1)
    fi
    echo "${found:-http://deb.debian.org/debian}"
}

complete() {
    [ -f "$root/.kestrel-complete" ] && [ -e "$root/usr/lib/x86_64-linux-gnu/libX11.so.6" ] &&
        [ -e "$root/usr/lib/x86_64-linux-gnu/libXext.so.6" ] && [ -e "$root/usr/lib/x86_64-linux-gnu/libudev.so.1" ]
}

if ! complete; then
    mkdir -p "$cache"
    rm -rf "$root" "$root.part"
    mirror=$(mirror_of_suite)
    echo "minimal-root: debootstrap --variant=minbase --include=$packages $suite from $mirror" >&2
    debootstrap --variant=minbase --include="$packages" "$suite" "$root.part" "$mirror" >"$cache/debootstrap.log" 2>&1 ||
        { tail -n 20 "$cache/debootstrap.log" >&2; echo "minimal-root: debootstrap failed" >&2; exit 1; }
    # apt's downloads are not needed again.
    rm -rf "$root.part"/var/cache/apt/archives/*.deb
    touch "$root.part/.kestrel-complete"
    mv "$root.part" "$root"
fi
echo "$root"
