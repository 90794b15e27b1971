#!/bin/sh
# Times the start of turbinectl: whole runs of the built program, spawned
# one after another by bench/startup/startup_timer, beside baselines that
# show what a spawn and wait cost on this machine by themselves.
#
#   bench/startup-bench.sh [benchmark build folder] [runs]
#
# `-D sim set retry 3` is the start plus one command that does no I/O: the
# simulated site is registered and connected in-process, the command only
# changes a setting.  The figures are in milliseconds of wall time; faults
# are the page faults of one run (each costs tens of microseconds on a
# virtual machine, and most of a short run's time is spent in them).
set -e
dir="${1:-build-bench}"
runs="${2:-300}"
timer="$dir/bench/startup/startup_timer"
program="$dir/turbinectl"
for file in "$timer" "$program"; do
    if [ ! -x "$file" ]; then
        echo "startup-bench: no $file; build with -DTURBINECTL_BENCH=ON (make bench)" >&2
        exit 1
    fi
done
"$timer" -n "$runs" \
    /bin/true \
    "$program --version" \
    "$program -D sim set retry 3"
