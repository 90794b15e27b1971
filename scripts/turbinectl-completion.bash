# bash completion for turbinectl and turbinectl-sim.
#
# Installed as share/bash-completion/completions/turbinectl (and under the
# name turbinectl-sim); or source it from ~/.bashrc.
#
# The words are read from the program's own help texts, never listed here:
# options from "--help", command words from "help", sub-words, their options
# and which of them take a file from "help <family>" (the command reference,
# which the program's tests hold against its handlers).  So this file cannot
# fall behind the program.  The texts are read once per program path and shell.

# Prints the completion table of a turbinectl program, one entry a line:
#   opt -X          an option of the program
#   word W          a command word
#   sub W S         a sub-word S of W
#   flag W F        an option F of W's command line
#   file W S        W S (S is - for W alone) takes a file as its first argument
#   fileopt W F     option F of W takes a file
_turbinectl_read_table() {
    local prog=$1 family
    "$prog" --help 2>/dev/null | awk '
        /^  -/ {
            sub(/^  /, ""); sub(/  .*/, "")
            n = split($0, names, ", ")
            for (i = 1; i <= n; ++i) {
                name = names[i]
                sub(/ ?<.*/, "", name)
                if (name ~ /^-[a-zA-Z]N$/) name = substr(name, 1, 2)
                print "opt " name
            }
        }'
    # The families listing names every command word in parentheses; help and
    # end belong to the interpreter and are named in its text only.
    printf 'word help\nword end\n'
    "$prog" help 2>/dev/null | awk '
        /\(.*\)$/ && $1 != "family" {
            text = $0; sub(/.*\(/, "", text); sub(/\)$/, "", text)
            n = split(text, words, ", ")
            for (i = 1; i <= n; ++i) print "word " words[i]
        }'
    for family in $("$prog" help 2>/dev/null | awk '/^  / && $1 != "family" { print $1 }'); do
        "$prog" help "$family" 2>/dev/null
    done | awk '
        # "  W [S] ARGS  description": the usage ends at the first double blank.
        /^  [a-z]/ {
            line = $0; sub(/^  /, "", line)
            usage = line; sub(/  .*/, "", usage)
            n = split(usage, tok, " ")
            w = tok[1]; s = "-"; arg = 2
            if (n >= 2 && tok[2] ~ /^[a-z][a-z0-9]*$/) { s = tok[2]; arg = 3; print "sub " w " " s }
            if (arg <= n && tok[arg] ~ /file|path|\.csv/) print "file " w " " s
            # Options of the command line, also those its description names.
            m = split(line, all, " ")
            for (i = 1; i <= m; ++i) {
                t = all[i]; gsub(/[][(),;]/, "", t)
                if (t !~ /^--?[a-z][a-z-]*$/) continue
                print "flag " w " " t
                next_word = (i < m) ? all[i + 1] : ""
                if (next_word ~ /FILE/) print "fileopt " w " " t
            }
        }' | sort -u
}

# Reads the table of PROGRAM into _turbinectl_table_text, once per shell and
# program (called outside a subshell, so the text stays for the next time).
_turbinectl_load_table() {
    if [[ ${_turbinectl_table_program-} != "$1" ]]; then
        _turbinectl_table_text=$(_turbinectl_read_table "$1")
        _turbinectl_table_program=$1
    fi
}

# The program being completed: the word typed, when it can be run.
_turbinectl_program() {
    local prog=${1/#\~/$HOME}
    if [[ $prog == */* ]]; then
        [[ -x $prog ]] && { printf '%s\n' "$prog"; return; }
    elif type -P "$prog" >/dev/null; then
        printf '%s\n' "$prog"; return
    fi
    printf '%s\n' "$2"
}

_turbinectl_files() {
    compopt -o filenames 2>/dev/null
    mapfile -t COMPREPLY < <(compgen -f -- "$1")
}

# Serial devices for -D, and the simulated site.
_turbinectl_devices() {
    local devices=(sim) path
    for path in /dev/ttyUSB* /dev/ttyACM* /dev/serial/by-id/*; do
        [[ -e $path ]] && devices+=("$path")
    done
    mapfile -t COMPREPLY < <(compgen -W "${devices[*]}" -- "$1")
}

_turbinectl() {
    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}
    local prog table
    prog=$(_turbinectl_program "${COMP_WORDS[0]}" turbinectl)
    _turbinectl_load_table "$prog"
    table=$_turbinectl_table_text
    COMPREPLY=()

    # The options end at the first word that does not begin with "-"; -D and
    # -z take the next word as their argument.  bash splits words at ":" and
    # "=", so "-D sim:turbines=3" arrives as sim : turbines = 3.
    local i=1 start=0
    while ((i < COMP_CWORD)); do
        case ${COMP_WORDS[i]} in
            -D | -z)
                ((i += 2))
                while [[ ${COMP_WORDS[i]-} == [:=] ]]; do ((i += 2)); done
                ;;
            -*) ((i += 1)) ;;
            *) start=$i; break ;;
        esac
    done

    if ((start == 0)); then
        case $prev in
            -D) _turbinectl_devices "$cur"; return ;;
            -z | [:=]) return ;;  # a radio address or simulator options: nothing to offer
        esac
        [[ $cur == [:=] ]] && return
        local kind=word
        [[ $cur == -* ]] && kind=opt
        mapfile -t COMPREPLY < <(compgen -W "$(awk -v k="$kind" '$1 == k { print $2 }' <<<"$table")" -- "$cur")
        return
    fi

    local w=${COMP_WORDS[start]} n=$((COMP_CWORD - start))
    local s=-
    ((n >= 2)) && s=${COMP_WORDS[start + 1]}
    if [[ $w == help ]]; then
        ((n == 1)) && mapfile -t COMPREPLY < <(compgen -W "$(awk '$1 == "word" && $2 != "help" && $2 != "end" { print $2 }' <<<"$table")" -- "$cur")
        return
    fi
    if awk -v w="$w" -v f="$prev" '$1 == "fileopt" && $2 == w && $3 == f { found = 1 } END { exit !found }' <<<"$table"; then
        _turbinectl_files "$cur"
        return
    fi
    if [[ $cur == -* ]]; then
        mapfile -t COMPREPLY < <(compgen -W "$(awk -v w="$w" '$1 == "flag" && $2 == w { print $3 }' <<<"$table")" -- "$cur")
        return
    fi
    # The first argument: a sub-word, or a file where the word takes one.
    local takes_file=""
    if ((n == 1)); then
        takes_file=$(awk -v w="$w" '$1 == "file" && $2 == w && $3 == "-"' <<<"$table")
    elif ((n == 2)); then
        takes_file=$(awk -v w="$w" -v s="$s" '$1 == "file" && $2 == w && $3 == s' <<<"$table")
    fi
    if [[ -n $takes_file ]]; then
        _turbinectl_files "$cur"
        return
    fi
    if ((n == 1)); then
        mapfile -t COMPREPLY < <(compgen -W "$(awk -v w="$w" '$1 == "sub" && $2 == w { print $3 }' <<<"$table")" -- "$cur")
    fi
}

# turbinectl-sim takes key=value options, several in one word separated by
# commas; the keys are read from its --help.
_turbinectl_sim() {
    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]} prog keys head
    prog=$(_turbinectl_program "${COMP_WORDS[0]}" turbinectl-sim)
    COMPREPLY=()
    # bash splits words at "=": after "key=" comes a value, unless a comma has
    # begun the next key.
    [[ $cur == = || ($prev == = && $cur != *,*) ]] && return
    if [[ $cur == -* ]]; then
        mapfile -t COMPREPLY < <(compgen -W "--help --version" -- "$cur")
        return
    fi
    keys=$("$prog" --help 2>/dev/null | awk '/^Options/ { on = 1; next } on && /^  / { print }' |
        grep -oE '(^|[ ;])[a-z][a-z-]*=' | tr -d ' ;')
    # Only the part after the last comma is a key being typed.
    head=""
    [[ $cur == *,* ]] && head=${cur%,*},
    compopt -o nospace 2>/dev/null
    mapfile -t COMPREPLY < <(compgen -P "$head" -W "$keys" -- "${cur##*,}")
}

complete -F _turbinectl turbinectl
complete -F _turbinectl_sim turbinectl-sim
