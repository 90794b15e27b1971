#!/bin/sh
# Makes the Debian package of a built tree into a folder of its own, for the
# package tests to read (the fixture of ctest's package_* tests).
#
#   make-package.sh <build directory> <output folder>
set -u
build=$(realpath "$1")
out=$2
rm -rf "$out"
mkdir -p "$out"
if ! cpack --config "$build/CPackConfig.cmake" -G DEB -B "$out/cpack" >"$out/cpack.log" 2>&1; then
    cat "$out/cpack.log" >&2
    echo "make-package: cpack failed" >&2
    exit 1
fi
set -- "$out"/cpack/turbinectl_*.deb
if [ $# -ne 1 ] || [ ! -f "$1" ]; then
    echo "make-package: cpack made no turbinectl_*.deb in $out/cpack" >&2
    exit 1
fi
mv "$1" "$out/"
rm -rf "$out/cpack"
echo "make-package: $(basename "$1")"
