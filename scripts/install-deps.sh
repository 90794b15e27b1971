#!/bin/sh
# Installs what the build needs on Debian 12 when it is missing.  Runs apt-get
# only as root; otherwise says what to install.
#
#   scripts/install-deps.sh         what make build, test, sanitize and bench need
#   scripts/install-deps.sh fuzz    that, and clang with its compiler-rt runtimes
#                                   (libFuzzer and the sanitizers) for make fuzz;
#                                   nothing else needs clang
set -e
packages="cmake g++ make libgtest-dev libgmock-dev libbenchmark-dev nlohmann-json3-dev python3-jsonschema pkg-config libmosquitto-dev mosquitto gnuplot-nox"
case "${1:-}" in
    "") ;;
    fuzz) packages="$packages clang libclang-rt-dev" ;;
    *)
        echo "usage: $0 [fuzz]" >&2
        exit 2
        ;;
esac
missing=""
for p in $packages; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0
if [ "$(id -u)" = 0 ]; then
    echo "installing:$missing"
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $missing >/dev/null
else
    echo "missing packages:$missing (run as root, or: sudo apt-get install$missing)" >&2
    exit 1
fi
