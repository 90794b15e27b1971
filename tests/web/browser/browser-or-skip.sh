# Sourced by the page tests with $here set to this folder: sets $browser, or
# ends the test with 77 (ctest's skip) when the browser or playwright-core is
# not installed (scripts/install-deps.sh installs both).
browser=${TURBINECTL_BROWSER:-/usr/bin/chromium-headless-shell}
if [ ! -x "$browser" ]; then
    echo "skipped: no $browser (apt-get install chromium-headless-shell, or scripts/install-deps.sh)"
    exit 77
fi
if [ ! -d "$here/node_modules/playwright-core" ] || ! command -v node >/dev/null; then
    echo "skipped: no node or no playwright-core in $here/node_modules (scripts/install-deps.sh)"
    exit 77
fi
