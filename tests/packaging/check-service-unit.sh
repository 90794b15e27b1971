#!/bin/sh
# systemd-analyze verify on the monitor's unit as the package installs it.
# verify also wants the program of ExecStart= and the man page of
# Documentation= to exist, so it reads a copy whose ExecStart= names the
# program unpacked from the package, with the package's man pages on MANPATH;
# every other line is the package's.  verify reports a misspelt directive or
# a value it cannot parse on standard error and still exits 0, so any output
# fails the test.  Exits 77 (skipped) without systemd-analyze.
#
#   check-service-unit.sh <folder holding the package>
set -u
if ! command -v systemd-analyze >/dev/null; then
    echo "check-service-unit: skipped: systemd-analyze is not installed (Debian's systemd)"
    exit 77
fi
set -- "$1"/turbinectl_*.deb
deb=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
dpkg-deb -x "$deb" "$scratch/root" || exit 1
unit=$scratch/root/lib/systemd/system/turbinectl-monitor.service
[ -f "$unit" ] || {
    echo "check-service-unit: the package has no /lib/systemd/system/turbinectl-monitor.service" >&2
    exit 1
}
grep -q '^ExecStart=/usr/bin/turbinectl ' "$unit" || {
    echo "check-service-unit: ExecStart= does not run /usr/bin/turbinectl: $(grep '^ExecStart=' "$unit")" >&2
    exit 1
}
sed "s|^ExecStart=/usr/bin/turbinectl |ExecStart=$scratch/root/usr/bin/turbinectl |" "$unit" \
    >"$scratch/turbinectl-monitor.service"
MANPATH=$scratch/root/usr/share/man systemd-analyze verify "$scratch/turbinectl-monitor.service" \
    >"$scratch/verify" 2>&1
status=$?
if [ $status -ne 0 ] || [ -s "$scratch/verify" ]; then
    sed "s|$scratch/||" "$scratch/verify" >&2
    echo "check-service-unit: systemd-analyze verify: exit status $status" >&2
    exit 1
fi
echo "check-service-unit: systemd-analyze verify found nothing"
