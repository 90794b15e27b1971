#!/bin/bash
# The bash completion, driven as bash drives it: COMP_WORDS and COMP_CWORD
# set, the completion function called, COMPREPLY read.  The programs are the
# built ones, found on PATH as an installed turbinectl would be.
#
#   check-completion.sh <completion script> <build directory>
set -u
script=$(realpath "$1")
PATH=$(realpath "$2"):$PATH
# shellcheck source=/dev/null
source "$script"

failures=0
fail() {
    echo "check-completion: $*" >&2
    failures=$((failures + 1))
}

# Completes LINE (the cursor at its end; a trailing blank starts a new word)
# and leaves the offers sorted, on one line, in $offers.  It runs in this
# shell, as bash runs a completion, so the completion's cache is used.
complete_line() {
    local line=$1 function
    read -r -a COMP_WORDS <<<"$line"
    [[ $line == *" " ]] && COMP_WORDS+=("")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMP_LINE=$line
    COMP_POINT=${#line}
    function=_turbinectl
    [[ ${COMP_WORDS[0]} == turbinectl-sim ]] && function=_turbinectl_sim
    COMPREPLY=()
    "$function"
    offers=$(printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' ' | sed 's/ $//')
}

# A folder of files for the words that take one.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch" || exit 1
touch site.csv image.coff turbine5.csv script.txt

# line | the offers, sorted.  Words are split at blanks here; bash also
# splits at ":" and "=", which the lines with " : " and " = " play.
cases=(
    "turbinectl --j|--json"
    "turbinectl -l|-l -lf"
    "turbinectl -v -D s|sim"
    "turbinectl -D sim z|zat zb zbat zinfo zls ztar"
    "turbinectl -D sim : turbines = 3 st|stat"
    "turbinectl -D sim : turbines = |"
    "turbinectl -D sim -t5 inv e|em emac erange erng event"
    "turbinectl -z 0013a20040a0e001-2001 -ia anem c|cnt count"
    "turbinectl set t|timeout tmo turbine"
    "turbinectl boot update --d|--drain --dry-run"
    "turbinectl help bu|buffer bufr"
    "turbinectl help stat |"
    "turbinectl sp read t|turbine5.csv"
    "turbinectl sp config i|image.coff"
    "turbinectl boot coff i|image.coff"
    "turbinectl boot update image.coff --f|--force"
    "turbinectl file s|script.txt site.csv"
    "turbinectl plot s|script.txt site.csv"
    "turbinectl plot site.csv -o i|image.coff"
    "turbinectl watch -n 1 --csv s|script.txt site.csv"
    "turbinectl watch --mqtt localhost --password-file t|turbine5.csv"
    "turbinectl watch --mqtt localhost --cl|--client-id"
    "turbinectl watch --mqtt localhost --ha|--ha-discovery"
    "turbinectl inv ver |"
    "turbinectl sp show |"
    "turbinectl sp |apply calc config crc def default diff help print read rede serial setv show wri write"
    "turbinectl sp diff t|turbine5.csv"
    "turbinectl-sim tur|turbines="
    "turbinectl-sim seed=3,loss-|seed=3,loss-down= seed=3,loss-up="
    "turbinectl-sim seed = 3,ba|3,baud="
    "turbinectl-sim seed = |"
    "turbinectl-sim --v|--version"
)
for entry in "${cases[@]}"; do
    line=${entry%%|*}
    expected=${entry#*|}
    complete_line "$line"
    [[ $offers == "$expected" ]] || fail "'$line': offers '$offers', expected '$expected'"
done

# Every word the program's help lists is offered where it belongs: a command
# word or sub-word added to the command reference reaches the completion.
complete_line "turbinectl -D sim "
offered_words=" $offers "
words=$(turbinectl help | sed -n 's/.*(\(.*\))$/\1/p' | grep -v '^command words$' | tr -d ',' | tr ' ' '\n')
[[ -n $words ]] || fail "turbinectl help lists no command words"
for word in $words; do
    [[ $offered_words == *" $word "* ]] || fail "command word '$word' is not offered"
done
subs=$(for family in $(turbinectl help | awk '/^  / && $1 != "family" { print $1 }'); do
    turbinectl help "$family" | sed -n 's/^  \([a-z]*\) \([a-z][a-z0-9]*\)  .*/\1 \2/p'
done)
[[ -n $subs ]] || fail "turbinectl help lists no sub-words"
while read -r word sub; do
    complete_line "turbinectl $word "
    [[ " $offers " == *" $sub "* ]] || fail "sub-word '$word $sub' is not offered"
done <<<"$subs"
# So does every option of --help.
complete_line "turbinectl -"
offered_options=" $offers "
for option in -v -vv -b -p -D -d -r -k -t -z -i -l -lf --json -h --help --version; do
    [[ $offered_options == *" $option "* ]] || fail "option '$option' is not offered"
done

if ((failures > 0)); then
    echo "check-completion: $failures failed" >&2
    exit 1
fi
echo "check-completion: ${#cases[@]} cases and every help word offered"
