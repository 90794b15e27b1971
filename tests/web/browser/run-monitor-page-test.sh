#!/bin/sh
# Runs the site page test (site_page_test.mjs) against turbinectl monitor on
# turbinectl-sim's three turbines, over a pseudo-terminal reached through a
# link, as a site runs it: the hooks silence turbine 2 through the
# simulator's control file, and take the adapter away (the simulator ends,
# the link goes) and bring it back (a new simulator on another
# pseudo-terminal behind the same link).  Exits 77 (ctest's skip) when the
# browser or playwright-core is not installed.
#
#   run-monitor-page-test.sh TURBINECTL TURBINECTL_SIM WORK_DIR
set -u
# Starts a simulator; its pseudo-terminal becomes the adapter link.  The
# hooks call this script again with --hook, in a shell of node's.
start_sim() {
    "$sim" "turbines=3,control=$work/control" >"$work/sim.out" 2>>"$work/sim.err" &
    echo $! >"$work/sim.pid"
    for _ in $(seq 100); do
        terminal=$(head -n 1 "$work/sim.out" 2>/dev/null)
        [ -n "$terminal" ] && break
        sleep 0.05
    done
    ln -sfn "$terminal" "$work/adapter"
}
stop_sim() {
    rm -f "$work/adapter"
    kill "$(cat "$work/sim.pid")" 2>/dev/null
}
if [ "${1:-}" = "--hook" ]; then
    work=$3
    sim=$4
    if [ "$2" = gone ]; then stop_sim; else start_sim; fi
    exit 0
fi
turbinectl=$1
sim=$2
work=$3
here=$(cd "$(dirname "$0")" && pwd)
. "$here/browser-or-skip.sh"
rm -rf "$work"
mkdir -p "$work/cache"
: >"$work/control"

start_sim
XDG_CACHE_HOME=$work/cache "$turbinectl" -D "$work/adapter" monitor -n 1 --link-every 5 \
    --history "$work/history.sqlite" --listen 127.0.0.1:0 2>"$work/monitor.err" &
monitor=$!
url=""
for _ in $(seq 200); do
    url=$(sed -n 's|^turbinectl: monitor serves the site page on \(.*\)/$|\1|p' "$work/monitor.err")
    [ -n "$url" ] && break
    kill -0 "$monitor" 2>/dev/null || break
    sleep 0.05
done
if [ -z "$url" ]; then
    echo "the monitor did not start: $(cat "$work/monitor.err")" >&2
    stop_sim
    exit 1
fi
# A few rounds first, so the charts have a history to draw.
sleep 3
# The hooks run in a shell of node's: they reach the functions through this
# script, called again with a hook's name.
node "$here/site_page_test.mjs" --url "$url" --browser "$browser" --screenshots "$work/screenshots" \
    --wait-ms 30000 \
    --silence "echo silent-turbines=4 >'$work/control'" \
    --adapter-gone "sh '$0' --hook gone '$work' '$sim'" \
    --adapter-back "sh '$0' --hook back '$work' '$sim'"
status=$?
kill -TERM "$monitor" 2>/dev/null
wait "$monitor"
stop_sim
exit $status
