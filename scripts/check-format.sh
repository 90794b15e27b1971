#!/bin/sh
# Checks that every C++ source and header git tracks is laid out as
# .clang-format says; lists the files that are not and exits 1.
#
#   scripts/check-format.sh          check
#   scripts/check-format.sh --fix    rewrite the files that drifted
set -u
cd "$(dirname "$0")/.." || exit 2
command -v clang-format > /dev/null || {
    echo "check-format: clang-format not found (scripts/install-deps.sh installs it)" >&2
    exit 2
}
if ! git rev-parse --is-inside-work-tree > /dev/null 2>&1; then
    echo "check-format: not a git checkout; nothing to check" >&2
    exit 0
fi
drifted=0
for file in $(git ls-files '*.cpp' '*.h'); do
    [ -f "$file" ] || continue
    if ! clang-format --dry-run --Werror "$file" > /dev/null 2>&1; then
        if [ "${1:-}" = --fix ]; then
            clang-format -i "$file"
        else
            echo "$file"
            drifted=$((drifted + 1))
        fi
    fi
done
if [ "$drifted" -gt 0 ]; then
    echo "check-format: $drifted files differ from .clang-format (scripts/check-format.sh --fix)" >&2
    exit 1
fi
exit 0
