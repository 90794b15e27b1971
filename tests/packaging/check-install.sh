#!/bin/sh
# make install with a prefix other than /usr: cmake --install into a scratch
# staging folder (DESTDIR) under /usr/local.  Nothing may land outside the
# prefix; the monitor's unit goes to PREFIX/lib/systemd/system (which systemd
# reads for /usr/local) naming the program and documents under the prefix,
# and the options file beside the documents.
#
#   check-install.sh <build directory>
set -u
build=$(realpath "$1")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

failures=0
fail() {
    echo "check-install: $*" >&2
    failures=$((failures + 1))
}

if ! DESTDIR=$scratch/stage cmake --install "$build" --prefix /usr/local >"$scratch/log" 2>&1; then
    cat "$scratch/log" >&2
    echo "check-install: cmake --install failed" >&2
    exit 1
fi
stage=$scratch/stage
(cd "$stage" && find . -type f) | grep -v '^\./usr/local/' >"$scratch/outside"
[ -s "$scratch/outside" ] && fail "files outside the prefix /usr/local: $(tr '\n' ' ' <"$scratch/outside")"
unit=$stage/usr/local/lib/systemd/system/turbinectl-monitor.service
if [ ! -f "$unit" ]; then
    fail "no /usr/local/lib/systemd/system/turbinectl-monitor.service"
else
    grep -qx 'ExecStart=/usr/local/bin/turbinectl $TURBINECTL_OPTIONS monitor $TURBINECTL_MONITOR_OPTIONS' "$unit" ||
        fail "the unit's $(grep '^ExecStart=' "$unit") does not run /usr/local/bin/turbinectl"
    [ -x "$stage/usr/local/bin/turbinectl" ] || fail "no /usr/local/bin/turbinectl"
    doc=$(sed -n 's|^Documentation=.* file://\([^ ]*\).*|\1|p' "$unit")
    [ -f "$stage$doc" ] || fail "the unit's Documentation= names $doc, which was not installed"
    # Every other line as in the tree.
    diff "$(dirname "$0")/../../docs/turbinectl-monitor.service" "$unit" | grep '^[<>]' |
        grep -v -e '^. ExecStart=' -e '^. Documentation=' >"$scratch/changed"
    [ -s "$scratch/changed" ] && fail "the installed unit differs from docs/turbinectl-monitor.service: $(tr '\n' ' ' <"$scratch/changed")"
fi
[ -f "$stage/usr/local/share/doc/turbinectl/docs/turbinectl.default" ] ||
    fail "no options file share/doc/turbinectl/docs/turbinectl.default"

if [ "$failures" -gt 0 ]; then
    echo "check-install: $failures failed" >&2
    exit 1
fi
echo "check-install: the install under /usr/local keeps to its prefix"
