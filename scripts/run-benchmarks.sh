#!/bin/sh
# Runs every benchmark program of a benchmark build folder and prints its
# figures, then the start-up times of the built program.
set -e
dir="${1:-build-bench}"
for b in "$dir"/bench/*; do
    [ -x "$b" ] && [ -f "$b" ] || continue
    echo "== $(basename "$b")"
    "$b" --benchmark_min_time=0.2
done
echo "== start-up"
"$(dirname "$0")/../bench/startup-bench.sh" "$dir"
