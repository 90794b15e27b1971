#!/bin/sh
# Makes the README's picture, docs/site.png, from a fresh run of the
# simulated site: three turbines watched once a second for 30 rounds, the
# log drawn by turbinectl plot (power_w and rpm, 1000x600).
#
#   scripts/make-readme-plot.sh [BUILD_DIR]      (default: build)
#
# Needs a built turbinectl in BUILD_DIR and gnuplot (gnuplot-nox).  Takes
# about half a minute of watching.
set -e
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-build}
case "$build" in
    /*) ;;
    *) build="$root/$build" ;;
esac
turbinectl="$build/turbinectl"
if [ ! -x "$turbinectl" ]; then
    echo "$0: no turbinectl in $build (build it first: make build)" >&2
    exit 1
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# watch says on standard error how many polls it made; that is kept.
"$turbinectl" -D sim:turbines=3 watch -n 1 --count 30 all --csv "$work/site.csv" >/dev/null
"$turbinectl" plot "$work/site.csv" -o "$root/docs/site.png"
echo "docs/site.png drawn from $(($(wc -l <"$work/site.csv") - 1)) polls"
