#!/bin/sh
# Runs every benchmark program of a benchmark build folder and prints its figures.
set -e
dir="${1:-build-bench}"
for b in "$dir"/bench/*; do
    [ -x "$b" ] && [ -f "$b" ] || continue
    echo "== $(basename "$b")"
    "$b" --benchmark_min_time=0.2
done
