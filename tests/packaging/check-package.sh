#!/bin/sh
# Checks the Debian package that make-package.sh made as a user would meet
# it: its fields and files (dpkg-deb), the programs run from a scratch root it
# is unpacked into, the man pages rendered by man, the links of the installed
# documents.
#
#   check-package.sh <build directory> <folder holding the package>
set -u
build=$(realpath "$1")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

failures=0
fail() {
    echo "check-package: $*" >&2
    failures=$((failures + 1))
}

set -- "$2"/turbinectl_*.deb
if [ $# -ne 1 ] || [ ! -f "$1" ]; then
    echo "check-package: no single turbinectl_*.deb in $(dirname "$1")" >&2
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
[ "$(field Suggests)" = bash-completion ] || fail "Suggests is '$(field Suggests)'"
# The maintainer is the build's setting, and a real address.
maintainer=$(sed -n 's/^TURBINECTL_PACKAGE_MAINTAINER:STRING=//p' "$build/CMakeCache.txt")
[ "$(field Maintainer)" = "$maintainer" ] ||
    fail "Maintainer is '$(field Maintainer)', the build's TURBINECTL_PACKAGE_MAINTAINER '$maintainer'"
case $(field Maintainer) in
    *" <"*@*.*">") ;;
    *) fail "Maintainer '$(field Maintainer)' is not 'Name <address>'" ;;
esac
case $(field Maintainer) in
    *@localhost* | *@example.*) fail "Maintainer '$(field Maintainer)' is a placeholder" ;;
esac
field Description | head -n 1 | grep -q 'wind turbines' || fail "Description is '$(field Description | head -n 1)'"
# libmosquitto1 is opened by watch --mqtt on first use, where no tool reading
# the links sees it, so it must be named all the same.
# adduser makes the service's user in postinst.
for library in libc6 libmosquitto1 adduser; do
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
    ./usr/share/doc/turbinectl/copyright \
    ./usr/share/doc/turbinectl/changelog.gz \
    ./usr/share/doc/turbinectl/docs/options.md \
    ./usr/share/doc/turbinectl/docs/outcomes.md \
    ./usr/share/doc/turbinectl/docs/service.md \
    ./usr/share/doc/turbinectl/docs/site.png \
    ./usr/share/doc/turbinectl/docs/json-schema.json \
    ./lib/systemd/system/turbinectl-monitor.service \
    ./etc/default/turbinectl; do
    grep -qx "$path" "$scratch/contents" || fail "the package lacks $path"
done
# Outside /usr only the unit, where Debian keeps its packages' units, and the
# options file it reads.
grep -v '^\./usr/' "$scratch/contents" |
    grep -vx -e '\./' -e '\./etc/' -e '\./etc/default/' -e '\./etc/default/turbinectl' \
        -e '\./lib/' -e '\./lib/systemd/' -e '\./lib/systemd/system/' \
        -e '\./lib/systemd/system/turbinectl-monitor\.service' >"$scratch/outside"
[ -s "$scratch/outside" ] && fail "files outside /usr: $(tr '\n' ' ' <"$scratch/outside")"

# The control files: the options file is a conffile, so dpkg keeps an edited
# one; the maintainer scripts are there and can run.
dpkg-deb --control "$deb" "$scratch/control" || fail "dpkg-deb --control failed"
[ "$(cat "$scratch/control/conffiles" 2>/dev/null)" = /etc/default/turbinectl ] ||
    fail "conffiles is '$(cat "$scratch/control/conffiles" 2>/dev/null)', not /etc/default/turbinectl"
for script in postinst prerm postrm; do
    file=$scratch/control/$script
    if [ ! -f "$file" ]; then
        fail "the package has no $script"
    elif [ ! -x "$file" ]; then
        fail "$script is not executable"
    else
        sh -n "$file" || fail "$script does not parse"
    fi
done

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
# The copyright file, in Debian's machine-readable format, gives the MIT
# licence of LICENSE (the format's name for it is Expat) and its holder.
copyright=$root/usr/share/doc/turbinectl/copyright
head -n 1 "$copyright" | grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
    fail "copyright does not begin with the Format line of the machine-readable format"
grep -qx 'License: Expat' "$copyright" || fail "copyright names no 'License: Expat'"
grep -q 'MIT' "$copyright" || fail "copyright does not name MIT"
grep -qx 'Copyright: [0-9]* the turbinectl developers' "$copyright" ||
    fail "copyright names no 'Copyright: <year> the turbinectl developers'"
grep -q '^ Permission is hereby granted, free of charge' "$copyright" ||
    fail "copyright holds no MIT licence text"
# The changelog's newest entry is the package's version.
top=$(gzip -dc "$root/usr/share/doc/turbinectl/changelog.gz" | head -n 1)
case $top in
    "turbinectl ($version) "*) ;;
    *) fail "the changelog begins '$top', the package is $version" ;;
esac

# Every relative link and picture of the installed documents leads to a file
# of the installed folder (anchors and web addresses left aside).
doc=$root/usr/share/doc/turbinectl
find "$doc" -name '*.md' | while read -r page; do
    grep -o '\]([^)]*)' "$page" | sed 's/^](//; s/)$//; s/#.*//' | grep -v -e '^$' -e '^[a-z]*:' |
        while read -r target; do
            [ -e "$(dirname "$page")/$target" ] || echo "${page#"$doc"/} links $target"
        done
done >"$scratch/broken"
[ -s "$scratch/broken" ] && fail "links to files the package lacks: $(tr '\n' ';' <"$scratch/broken")"

bash -c '. "$1" && complete -p turbinectl turbinectl-sim' sh \
    "$root/usr/share/bash-completion/completions/turbinectl" >/dev/null ||
    fail "the installed completion does not register turbinectl and turbinectl-sim"

if [ "$failures" -gt 0 ]; then
    echo "check-package: $failures failed" >&2
    exit 1
fi
echo "check-package: $(basename "$deb") checked"
