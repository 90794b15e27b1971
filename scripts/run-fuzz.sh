#!/bin/sh
# Runs every libFuzzer target of a fuzz build, one after another, each from a
# scratch copy of its seed corpus (fuzz/corpus/<target>/), so the repository
# is never written.  Fails when any target finds a crash, a leak, undefined
# behaviour or a hang; the input that did it is kept in <build>/fuzz-findings/.
#
#   scripts/run-fuzz.sh [build dir]        (default build-fuzz)
#
#   FUZZ_SECONDS  seconds per target (default 20)
#   FUZZ_RUNS     executions per target instead of a time limit
#   FUZZ_TARGETS  names of the targets to run (default: every *_fuzz built)
#
# The code under test reports bad checksums and the like on standard error;
# libFuzzer's -close_fd_mask=2 drops that flood while libFuzzer's own lines
# and the sanitizer reports still appear.
set -u
cd "$(dirname "$0")/.."
build=${1:-build-fuzz}
seconds=${FUZZ_SECONDS:-20}
fuzzdir="$build/fuzz"

if [ ! -d "$fuzzdir" ]; then
    echo "run-fuzz: no fuzz build in $build (make fuzz builds one)" >&2
    exit 2
fi
targets=${FUZZ_TARGETS:-$(cd "$fuzzdir" && ls -- *_fuzz 2>/dev/null)}
if [ -z "$targets" ]; then
    echo "run-fuzz: no fuzz targets in $fuzzdir" >&2
    exit 2
fi

if [ -n "${FUZZ_RUNS:-}" ]; then
    limit="-runs=$FUZZ_RUNS"
else
    limit="-max_total_time=$seconds"
fi

scratch=$(mktemp -d "${TMPDIR:-/tmp}/turbinectl-fuzz.XXXXXX")
trap 'rm -rf "$scratch"' EXIT INT TERM
findings="$build/fuzz-findings"
mkdir -p "$findings"

failed=""
for target in $targets; do
    corpus="$scratch/$target"
    mkdir -p "$corpus"
    if [ -d "fuzz/corpus/$target" ]; then cp fuzz/corpus/"$target"/* "$corpus"/; fi
    log="$scratch/$target.log"
    echo "== $target ($limit)"
    nice "$fuzzdir/$target" "$limit" -timeout=10 -close_fd_mask=2 -print_final_stats=1 \
        -artifact_prefix="$findings/$target-" "$corpus" >"$log" 2>&1
    status=$?
    # The last status line holds cov and ft; the final stats the totals.
    grep -E '^#[0-9]+' "$log" | tail -n 1
    grep -E '^Done [0-9]+ runs' "$log"
    grep -E '^stat::(number_of_executed_units|average_exec_per_sec|new_units_added|peak_rss_mb)' "$log"
    if [ $status -ne 0 ]; then
        echo "!! $target failed (exit $status); input kept under $findings/" >&2
        grep -E 'ERROR|SUMMARY|runtime error|Test unit written' "$log" >&2
        failed="$failed $target"
    fi
done

if [ -n "$failed" ]; then
    echo "run-fuzz: findings in:$failed" >&2
    exit 1
fi
echo "run-fuzz: no findings"
