#!/bin/sh
# Lints every man page of the folder with mandoc at its strictest level: any
# message, down to style, fails the test.
#
#   lint-man-pages.sh <folder of *.1 pages>
set -u
status=0
found=0
for page in "$1"/*.1; do
    [ -e "$page" ] || continue
    found=$((found + 1))
    messages=$(mandoc -Tlint -W style "$page" 2>&1)
    if [ -n "$messages" ]; then
        printf '%s\n' "$messages" >&2
        status=1
    fi
done
if [ "$found" -eq 0 ]; then
    echo "lint-man-pages: no man page in $1" >&2
    exit 1
fi
[ "$status" -eq 0 ] && echo "lint-man-pages: $found pages, no message"
exit "$status"
