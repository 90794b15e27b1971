#!/bin/sh
# Makes the Debian package of a built tree in a scratch folder and checks it
# as a user would meet it: its fields and files (dpkg-deb), the programs run
# from a scratch root it is unpacked into, the man pages rendered by man.
#
#   check-package.sh <build directory>
set -u
build=$(realpath "$1")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

failures=0
fail() {
    echo "check-package: $*" >&2
    failures=$((failures + 1))
}

if ! cpack --config "$build/CPackConfig.cmake" -G DEB -B "$scratch/out" >"$scratch/cpack.log" 2>&1; then
    cat "$scratch/cpack.log" >&2
    echo "check-package: cpack failed" >&2
    exit 1
fi
set -- "$scratch"/out/turbinectl_*.deb
if [ $# -ne 1 ] || [ ! -f "$1" ]; then
    echo "check-package: cpack made no turbinectl_*.deb in $scratch/out" >&2
    exit 1
fi
deb=$1

# The control fields.
field() {
    dpkg-deb --field "$deb" "$1"
}
[ "$(field Package)" = turbinectl ] || fail "Package is '$(field Package)'"
[ "$(field Section)" = electronics ] || fail "Section is '$(field Section)'"
[ "$(field Recommends)" = "gnuplot-nox, libedit2" ] || fail "Recommends is '$(field Recommends)'"
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
field Description | head -n 1 | grep -q 'wind turbines' || fail "Description is '$(field Description | head -n 1)'"
# libmosquitto1 is opened by watch --mqtt on first use, where no tool reading
# the links sees it, so it must be named all the same.
for library in libc6 libmosquitto1; do
    field Depends | tr ',' '\n' | grep -q "^ *$library\b" || fail "Depends '$(field Depends)' lacks $library"
done
version=$(field Version)

# The files, by their place under the prefix /usr.
dpkg-deb --contents "$deb" | awk '{ print $6 }' >"$scratch/contents"
for path in \
    ./usr/bin/turbinectl \
    ./usr/bin/turbinectl-sim \
    ./usr/share/man/man1/turbinectl.1.gz \
    ./usr/share/man/man1/turbinectl-sim.1.gz \
    ./usr/share/bash-completion/completions/turbinectl \
    ./usr/share/bash-completion/completions/turbinectl-sim \
    ./usr/share/doc/turbinectl/README.md \
    ./usr/share/doc/turbinectl/options.md \
    ./usr/share/doc/turbinectl/outcomes.md \
    ./usr/share/doc/turbinectl/json-schema.json; do
    grep -qx "$path" "$scratch/contents" || fail "the package lacks $path"
done
grep -v '^\./usr/' "$scratch/contents" | grep -vx '\./' >"$scratch/outside"
[ -s "$scratch/outside" ] && fail "files outside /usr: $(tr '\n' ' ' <"$scratch/outside")"

# Unpacked into a scratch root, the programs run and the pages render.
root=$scratch/root
dpkg-deb -x "$deb" "$root" || fail "dpkg-deb -x failed"
# The C++ runtime is linked into the programs, except in a sanitizer build;
# the package names it exactly when the program loads it.
if readelf -d "$root/usr/bin/turbinectl" | grep -q 'NEEDED.*\[libstdc++\.so'; then
    field Depends | tr ',' '\n' | grep -q "^ *libstdc++6\b" ||
        fail "Depends '$(field Depends)' lacks libstdc++6, which turbinectl loads"
elif field Depends | tr ',' '\n' | grep -q "^ *libstdc++6\b"; then
    fail "Depends '$(field Depends)' names libstdc++6, which turbinectl does not load"
fi
out=$("$root/usr/bin/turbinectl" --version)
case $out in
    "turbinectl $version" | "turbinectl $version "*) ;;
    *) fail "installed turbinectl --version prints '$out', the package is $version" ;;
esac
out=$("$root/usr/bin/turbinectl-sim" --version)
case $out in
    "turbinectl-sim $version" | "turbinectl-sim $version "*) ;;
    *) fail "installed turbinectl-sim --version prints '$out', the package is $version" ;;
esac
"$root/usr/bin/turbinectl" help inv | grep -q '^  inv ver ' || fail "installed turbinectl help inv lists no 'inv ver'"
for page in turbinectl turbinectl-sim; do
    file=$root/usr/share/man/man1/$page.1.gz
    MANWIDTH=80 man --warnings -l "$file" >"$scratch/page" 2>"$scratch/page.err" || fail "man -l $file failed"
    [ -s "$scratch/page.err" ] && fail "man -l $file warns: $(head -n 3 "$scratch/page.err")"
    for heading in NAME SYNOPSIS DESCRIPTION OPTIONS "EXIT STATUS" ENVIRONMENT EXAMPLES; do
        grep -q "^$heading\$" "$scratch/page" || fail "$page(1) has no $heading section"
    done
done
bash -c '. "$1" && complete -p turbinectl turbinectl-sim' sh \
    "$root/usr/share/bash-completion/completions/turbinectl" >/dev/null ||
    fail "the installed completion does not register turbinectl and turbinectl-sim"

if [ "$failures" -gt 0 ]; then
    echo "check-package: $failures failed" >&2
    exit 1
fi
echo "check-package: $(basename "$deb") checked"
