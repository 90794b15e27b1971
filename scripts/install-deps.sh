#!/bin/sh
# Installs what the build needs on Debian 12 when it is missing.  Runs apt-get
# only as root; otherwise says what to install.
#
#   scripts/install-deps.sh run     what the two programs need to build (make run,
#                                   make install, make package): no test libraries
#   scripts/install-deps.sh         that, and what make build, test, sanitize and
#                                   bench need
#   scripts/install-deps.sh fuzz    that, and clang with its compiler-rt runtimes
#                                   (libFuzzer and the sanitizers) for make fuzz;
#                                   nothing else needs clang
set -e
# turbinectl includes the headers of nlohmann-json, libmosquitto (found with
# pkg-config), libedit and SQLite; it opens the three libraries when it first
# needs them; it links cpp-httplib (the monitor's HTTP server);
# turbinectl-sim needs the C++ runtime only.
build_packages="cmake g++ make pkg-config nlohmann-json3-dev libmosquitto-dev libedit-dev libsqlite3-dev libcpp-httplib-dev"
# The tests: GoogleTest, the JSON schema check, the MQTT broker, gnuplot for
# plot, mandoc for the man-page lint, man-db (man) to render the packaged
# pages, dpkg-dev (dpkg-shlibdeps) for the dependencies of the package the
# packaging test builds, and lintian, Debian's checker of packages, which
# the packaging test runs on the package.
# clang-format checks the layout of the sources (scripts/check-format.sh).
# tshark checks that recordings decode (tests/wireshark, with capinfos).
# chromium-headless-shell and npm (for playwright-core, below) run the site
# page test in a real browser (tests/web/browser); Debian's npm only where no
# npm is installed (a Node.js of another source brings its own).
test_packages="libgtest-dev libgmock-dev libbenchmark-dev python3-jsonschema mosquitto gnuplot-nox mandoc man-db dpkg-dev lintian clang-format tshark chromium-headless-shell"
case "${1:-}" in
    run) packages="$build_packages" ;;
    "") packages="$build_packages $test_packages" ;;
    fuzz) packages="$build_packages $test_packages clang libclang-rt-dev" ;;
    *)
        echo "usage: $0 [run|fuzz]" >&2
        exit 2
        ;;
esac
# playwright-core, the browser driver of the site page test, from npm into
# the test's own folder (git ignores it); it drives the system's browser.
browser_driver() {
    [ "$1" = run ] && return 0
    here=$(cd "$(dirname "$0")/.." && pwd)/tests/web/browser
    [ -d "$here/node_modules/playwright-core" ] && return 0
    if command -v npm >/dev/null; then
        npm install --prefix "$here" --no-audit --no-fund --silent >/dev/null ||
            echo "could not install playwright-core into $here (the browser test will be skipped)" >&2
    fi
}
if [ "${1:-}" != run ] && ! command -v npm >/dev/null; then
    packages="$packages npm"
fi
missing=""
for p in $packages; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
if [ -z "$missing" ]; then
    browser_driver "${1:-}"
    exit 0
fi
if [ "$(id -u)" = 0 ]; then
    echo "installing:$missing"
    apt-get update -qq
    # wireshark-common (tshark's) asks whether ordinary users may capture;
    # answered no beforehand, the tests only read files.
    case " $missing " in
        *" tshark "*)
            echo "wireshark-common wireshark-common/install-setuid boolean false" |
                debconf-set-selections
            ;;
    esac
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $missing >/dev/null
    browser_driver "${1:-}"
else
    echo "missing packages:$missing (run as root, or: sudo apt-get install$missing)" >&2
    exit 1
fi
