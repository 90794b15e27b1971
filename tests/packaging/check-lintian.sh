#!/bin/sh
# Debian's lintian on the package: fails on any error or warning and shows
# them; the informational tags it prints are listed and let be.  Exits 77
# (skipped) without lintian.
#
#   check-lintian.sh <folder holding the package>
set -u
if ! command -v lintian >/dev/null; then
    echo "check-lintian: skipped: lintian is not installed (scripts/install-deps.sh installs it)"
    exit 77
fi
set -- "$1"/turbinectl_*.deb
# As root lintian says it would rather not run as root; that line is no tag.
out=$(lintian -I "$1" 2>&1 | grep -v '^running with root privileges')
echo "$out"
if echo "$out" | grep -q '^[EW]: '; then
    echo "check-lintian: lintian reports errors or warnings on $(basename "$1")" >&2
    exit 1
fi
echo "check-lintian: no errors, no warnings"
