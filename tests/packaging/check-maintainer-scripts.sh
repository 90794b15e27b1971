#!/bin/sh
# Runs the package's maintainer scripts as dpkg would call them, with PATH
# holding only stand-ins for the system tools they call (adduser, deluser,
# delgroup, getent, deb-systemd-helper, deb-systemd-invoke, systemctl, rm),
# which write their arguments to a log: what each step does to the users and
# the unit is read from the log, and nothing on this machine is changed.  A
# command the scripts call that has no stand-in is not found and fails the
# case.  The scripts ask whether systemd runs (/run/systemd/system); each case
# says which it is, given to the script in a mount namespace of its own
# (unshare) with an empty /run, holding systemd/system when systemd "runs".
# Where no namespace can be made, the cases of this machine's state run and
# the others are said to be skipped.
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

if [ -d /run/systemd/system ]; then here=running; else here=stopped; fi
if unshare -rm /bin/sh -c 'mount -t tmpfs tmpfs /run' 2>/dev/null; then
    namespaces=yes
else
    namespaces=no
fi
skipped=0

# In a world where systemd is running or stopped, the command.
in_world() {
    world=$1
    shift
    if [ $namespaces = yes ]; then
        # shellcheck disable=SC2016
        unshare -rm /bin/sh -c 'mount -t tmpfs tmpfs /run &&
            if [ "$0" = running ]; then mkdir -p /run/systemd/system; fi && exec "$@"' "$world" "$@"
    else
        "$@"
    fi
}

failures=0
# run NAME SYSTEMD USER_EXISTS SCRIPT ARGS... -- then +LINE: a line the log
# must hold, -PATTERN: no line of the log may match it.
run() {
    name="$1 (systemd $2)" world=$2 exists=$3 script=$4
    shift 4
    if [ $namespaces = no ] && [ "$world" != $here ]; then
        skipped=$((skipped + 1))
        return
    fi
    args=""
    while [ "$1" != -- ]; do
        args="$args $1"
        shift
    done
    shift
    : >"$scratch/calls"
    # shellcheck disable=SC2086
    if ! in_world "$world" env -i PATH="$stubs" CALLS="$scratch/calls" USER_EXISTS="$exists" \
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
for world in stopped running; do
    run "first install" $world no postinst configure -- \
        "+adduser --quiet --system --group --home /var/lib/turbinectl --gecos turbinectl site monitor turbinectl" \
        "+adduser --quiet turbinectl dialout" \
        "+deb-systemd-helper unmask $unit" \
        "+deb-systemd-helper enable $unit" \
        "-deb-systemd-invoke" "-systemctl start" "-systemctl restart"
    run "upgrade leaves the service running" $world yes prerm upgrade 0.9.1 -- "-deb-systemd-invoke"
    run "remove keeps the user and the history" $world yes postrm remove -- \
        "+deb-systemd-helper mask $unit" "-deluser" "-delgroup" "-rm "
    run "purge" $world yes postrm purge -- \
        "+deb-systemd-helper purge $unit" \
        "+deb-systemd-helper unmask $unit" \
        "+rm -rf /var/lib/turbinectl /var/cache/turbinectl" \
        "+deluser --quiet --system turbinectl" \
        "+delgroup --quiet --system turbinectl"
done
run "install beside a user of the same name" stopped yes postinst configure -- \
    "-adduser --quiet --system" \
    "+adduser --quiet turbinectl dialout" \
    "+deb-systemd-helper enable $unit"
run "first install" running no postinst configure -- "+systemctl --system daemon-reload"
run "upgrade restarts a running service" running yes postinst configure 0.8.0 -- \
    "+systemctl --system daemon-reload" \
    "+deb-systemd-invoke try-restart $unit" "-deb-systemd-invoke start" "-adduser --quiet --system"
run "upgrade" stopped yes postinst configure 0.8.0 -- "-deb-systemd-invoke" "-systemctl"
run "remove stops the service" running yes prerm remove -- "+deb-systemd-invoke stop $unit"
run "remove" stopped yes prerm remove -- "-deb-systemd-invoke"
run "purge after the user went" stopped no postrm purge -- "-deluser" "-delgroup"

if [ "$failures" -gt 0 ]; then
    echo "check-maintainer-scripts: $failures failed" >&2
    exit 1
fi
if [ $skipped -gt 0 ]; then
    echo "check-maintainer-scripts: no mount namespace (unshare -rm): $skipped cases of systemd other than $here here skipped"
fi
echo "check-maintainer-scripts: every step as expected"
