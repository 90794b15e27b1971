#!/bin/bash
# Times a clean build of the two programs as `make run` configures it, and
# prints where the time went: the whole configure and build (real and user
# time), then the compile time of every object, slowest first.
#
#   scripts/clean-build-times.sh [build folder] [jobs] [cmake options...]
#
# The folder (default build-times) is removed first.  Each compile runs
# through this script as the compiler launcher, which times it; so ccache,
# even when installed, is not used, and the figures are those of a clean
# clone.  Extra cmake options try a variant:
#
#   scripts/clean-build-times.sh build-times 2 -DTURBINECTL_UNITY=OFF
#   scripts/clean-build-times.sh build-times 2 -DCMAKE_BUILD_TYPE=RelWithDebInfo   (as build/)
set -e
if [ "${1:-}" = --launch ]; then
    # As the launcher: run the compile, append "seconds object" to the log.
    log=$2
    shift 2
    object=""
    previous=""
    for word in "$@"; do
        [ "$previous" = -o ] && object=$word
        previous=$word
    done
    start=$(date +%s.%N)
    status=0
    "$@" || status=$?
    end=$(date +%s.%N)
    echo "$start $end $object" | awk '{ printf "%.2f %s\n", $2 - $1, $3 }' >>"$log"
    exit $status
fi

dir="${1:-build-times}"
jobs="${2:-2}"
shift 2 || shift $#
source_dir="$(cd "$(dirname "$0")/.." && pwd)"
self="$source_dir/scripts/$(basename "$0")"
rm -rf "$dir"
mkdir -p "$dir"
log="$(cd "$dir" && pwd)/compile-times.log"
output="$dir/build-output.log"
build() {
    # The options of make run (RUN_FLAGS in the Makefile).
    cmake -S "$source_dir" -B "$dir" -DCMAKE_BUILD_TYPE=Release "-DCMAKE_CXX_FLAGS_RELEASE=-Og -DNDEBUG" \
        -DTURBINECTL_TESTS=OFF \
        "-DCMAKE_CXX_COMPILER_LAUNCHER=$self;--launch;$log" "$@" &&
        cmake --build "$dir" -j "$jobs" --target programs
}
TIMEFORMAT="real %R s, user %U s, sys %S s"
if ! { time build "$@" >"$output" 2>&1; } 2>"$dir/build-time.txt"; then
    tail -20 "$output" >&2
    echo "clean-build-times: the build failed; its output is in $output" >&2
    exit 1
fi
objects=$(wc -l <"$log")
echo "clean build of turbinectl and turbinectl-sim, -j $jobs: $(cat "$dir/build-time.txt"), $objects objects"
sort -rn "$log" | awk '{ sum += $1; print } END { printf "%.1f s of compiling in all\n", sum }'
