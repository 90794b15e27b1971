#!/bin/sh
# Runs the site page test (site_page_test.mjs) against the stand-in server
# site_board_server, with its commands as the hooks.  Exits 77 (ctest's skip)
# when the browser or playwright-core is not installed
# (scripts/install-deps.sh installs both).
#
#   run-site-page-test.sh SERVER_PROGRAM WORK_DIR
set -u
server=$1
work=$2
here=$(cd "$(dirname "$0")" && pwd)
. "$here/browser-or-skip.sh"
rm -rf "$work"
mkdir -p "$work"
fifo=$work/commands
mkfifo "$fifo"
"$server" "$work/history.sqlite" <"$fifo" >"$work/server.out" 2>"$work/server.err" &
pid=$!
# Held open for writing, so the server reads no end of input between hooks.
exec 3>"$fifo"
url=""
for _ in $(seq 100); do
    url=$(sed -n 's/^url //p' "$work/server.out")
    [ -n "$url" ] && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
done
if [ -z "$url" ]; then
    echo "the server did not start: $(cat "$work/server.err")" >&2
    kill "$pid" 2>/dev/null
    exit 1
fi
node "$here/site_page_test.mjs" --url "$url" --browser "$browser" --screenshots "$work/screenshots" \
    --silence "echo 'silence 2' >'$fifo'" \
    --adapter-gone "echo 'adapter gone' >'$fifo'" \
    --adapter-back "echo 'adapter back' >'$fifo'"
status=$?
echo quit >&3
exec 3>&-
wait "$pid"
exit $status
