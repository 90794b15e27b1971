#!/bin/sh
# Runs the package's maintainer scripts as dpkg would call them, with PATH
# holding only stand-ins for the system tools they call (adduser, deluser,
# delgroup, getent, deb-systemd-helper, deb-systemd-invoke, systemctl, rm),
# which write their arguments to a log: what each step does to the users and
# the unit is read from the log, and nothing on this machine is changed.  A
# command the scripts call that has no stand-in is not found and fails the
# case.  Whether systemd is running (/run/systemd/system) is this machine's.
#
#   check-maintainer-scripts.sh <folder holding the package>
set -u
set -- "$1"/turbinectl_*.deb
deb=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
dpkg-deb --control "$deb" "$scratch/control" || exit 1

stubs=$scratch/stubs
mkdir "$stubs"
for tool in adduser deluser delgroup deb-systemd-helper deb-systemd-invoke systemctl rm; do
    printf '#!/bin/sh\necho "%s $*" >>"$CALLS"\n' "$tool" >"$stubs/$tool"
done
# getent answers for the user and group turbinectl as the case says.
printf '#!/bin/sh\necho "getent $*" >>"$CALLS"\n[ "$USER_EXISTS" = yes ]\n' >"$stubs/getent"
chmod +x "$stubs"/*

if [ -d /run/systemd/system ]; then running=yes; else running=no; fi

failures=0
# case NAME USER_EXISTS SCRIPT ARGS... -- then lines: +LINE must be logged,
# -PATTERN must match no logged line.
run() {
    name=$1 exists=$2 script=$3
    shift 3
    args=""
    while [ "$1" != -- ]; do
        args="$args $1"
        shift
    done
    shift
    : >"$scratch/calls"
    # shellcheck disable=SC2086
    if ! env -i PATH="$stubs" CALLS="$scratch/calls" USER_EXISTS="$exists" \
        /bin/sh "$scratch/control/$script" $args 2>"$scratch/err"; then
        echo "check-maintainer-scripts: $name: $script$args failed: $(cat "$scratch/err")" >&2
        failures=$((failures + 1))
        return
    fi
    for want in "$@"; do
        case $want in
            +*) grep -qxF -- "${want#+}" "$scratch/calls" || {
                echo "check-maintainer-scripts: $name: $script$args did not run '${want#+}'; it ran: $(tr '\n' ';' <"$scratch/calls")" >&2
                failures=$((failures + 1))
            } ;;
            -*) if grep -q -- "${want#-}" "$scratch/calls"; then
                echo "check-maintainer-scripts: $name: $script$args ran $(grep -- "${want#-}" "$scratch/calls" | tr '\n' ';')" >&2
                failures=$((failures + 1))
            fi ;;
        esac
    done
}

unit=turbinectl-monitor.service
run "first install" no postinst configure -- \
    "+adduser --quiet --system --group --home /var/lib/turbinectl --gecos turbinectl site monitor turbinectl" \
    "+adduser --quiet turbinectl dialout" \
    "+deb-systemd-helper enable $unit" \
    "-deb-systemd-invoke" "-systemctl start" "-systemctl restart"
run "install beside a user of the same name" yes postinst configure -- \
    "-adduser --quiet --system" \
    "+adduser --quiet turbinectl dialout" \
    "+deb-systemd-helper enable $unit"
if [ $running = yes ]; then
    run "upgrade" yes postinst configure 0.8.0 -- \
        "+deb-systemd-invoke try-restart $unit" "-deb-systemd-invoke start" "-adduser --quiet --system"
else
    run "upgrade, systemd not running" yes postinst configure 0.8.0 -- \
        "-deb-systemd-invoke" "-adduser --quiet --system"
fi
if [ $running = yes ]; then
    run "remove" yes prerm remove -- "+deb-systemd-invoke stop $unit"
else
    run "remove, systemd not running" yes prerm remove -- "-deb-systemd-invoke"
fi
run "upgrade leaves the service running" yes prerm upgrade 0.9.1 -- "-deb-systemd-invoke"
run "remove keeps the user and the history" yes postrm remove -- \
    "+deb-systemd-helper mask $unit" "-deluser" "-delgroup" "-rm "
run "purge" yes postrm purge -- \
    "+deb-systemd-helper purge $unit" \
    "+rm -rf /var/lib/turbinectl /var/cache/turbinectl" \
    "+deluser --quiet --system turbinectl" \
    "+delgroup --quiet --system turbinectl"
run "purge after the user went" no postrm purge -- "-deluser" "-delgroup"

if [ "$failures" -gt 0 ]; then
    echo "check-maintainer-scripts: $failures failed" >&2
    exit 1
fi
echo "check-maintainer-scripts: every step as expected (systemd running here: $running)"
