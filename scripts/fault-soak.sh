#!/bin/bash
# Fault soak: many seeded runs of turbinectl against turbinectl-sim under radio
# and serial-line faults, each judged against what the simulated turbine
# really holds afterwards.
#
#   scripts/fault-soak.sh [-n RUNS] [-b BUILD_DIR] [-s FIRST_SEED] [-j JOBS] [-v] [-m MIX[,MIX...]]
#
# Defaults: 1000 runs, build dir "build", first seed 1, one job.  Run i uses
# seed FIRST_SEED+i and the fault mix i modulo the number of mixes; -m MIX
# (or MIX,MIX,...) takes only the mixes of those names.
#
# -v runs every step in process on virtual time (-D sim:...,virtual-time=1)
# instead of over turbinectl-sim's pseudo-terminal: the site keeps its state
# between the runs in a state file (state=PATH), the faulty steps name the
# mix, and the clean read-back names none, in place of SIGUSR2.  A run then
# takes a fraction of a second and the same seed gives the same traffic; the
# serial driver and the wall clock are left out.
#
# One run is one turbinectl-sim process (seed=K plus the mix), ended with
# SIGTERM, and these turbinectl runs against it:
#
#   faulty   1. sp print all            the backup
#            2. sp read <file>          a restore of changed values
#            3. -t101 stat              the site's one turbine, by number
#           3b. -t102 stat              a turbine the site does not have
#            4. boot enter, boot coff   a two-page image
#            5. boot update <file> --version 7 --force
#                                       a four-page image: the two pages of
#                                       step 4, then two pages more
#   SIGUSR2  the simulator turns every fault off and drops what is in flight
#   clean    6. boot enter, boot crc 2, boot crc 4, boot exit, sp print all,
#               stat
#
# Why the read-back goes through SIGUSR2: the restore and the firmware change
# the simulated turbine, so a fresh fault-free simulator cannot show them, and
# a read-back over the faulty line can itself go wrong in either direction
# (hide a bad restore, or blame a good one).  With the faults off, step 6
# sees exactly what the turbine holds; a successful update has left the
# bootloader, so step 6 enters it again before its CRCs.  The backup is
# compared with a fault-free in-process read of the same seed (turbinectl
# -D sim:seed=K), which is the turbine's state before any write.  The restore file is made
# from that truth, not from the backup, so every run writes the same kind of
# change whatever its backup gave.  Time-outs stay at their defaults: the late
# mixes hold replies past them on purpose.
#
# Each step that claims success is checked against that truth:
#   backup    exit 0 and table lines claim success; every table line it
#             printed must equal the truth's line (a missing line is a
#             failure the output shows)
#   restore   "+ setpoints loaded" and exit 0 claim success; the clean
#             read-back must then show the changed values and nothing else
#             changed
#   stat      a summary line claims success; it must be well formed, turbine
#             101, and its energy at most the clean read's, and not far below
#   wrong     turbine 102 is on no module of the site: exit 0 or a summary
#             line is a command that reached a turbine it did not name
#             (step 3b has no success to claim, so its failure is expected)
#   firmware  "+ sent <pages> pages, ( 0x<crc> = <crc> crc)" without "- fail"
#             and exit 0 claims success; page count and CRC must be the
#             image's (computed by scripts/soak-coff-image.py, not by
#             turbinectl) and the bootloader's CRC of those pages, read
#             clean, must equal them
#   update    "+ updated:" and exit 0 claim success; the image CRC it reports
#             and the bootloader's CRC of the image's four pages, read clean,
#             must equal the CRC scripts/soak-coff-image.py --update computed.
#             --force because a link check that finds the line poor refuses
#             before writing, which would test nothing.  The update image
#             holds step 4's pages unchanged, so an update that finds them in
#             the flash leaves them and step 4 stays judged; where step 4
#             failed, the update writes them too.  (One blind spot: a step 4
#             that claimed success over pages it spoiled is repaired by a
#             successful update, and the read-back cannot see it.)
# A clean read-back that shows nothing where a step claimed success counts as
# different data: the turbine does not show what was claimed.
# A run is "silent-corrupt" when any step claimed success while the data
# differ, else "failed-said" when any step did not claim success (a missing
# success line, a failure line or a nonzero exit status), else "ok".
#
# Output: one row per mix (runs, ok, failed-said, silent-corrupt; the same
# three counts for the update step alone; seconds per run), the total, the
# wall time and the time per run.  The folders of silent-corrupt runs are
# kept and listed.  Exit status 0 when no run is silent-corrupt, 1 otherwise,
# 2 when the soak itself cannot run.
set -u

runs=1000
build=build
first=1
jobs=1
virtual=0
only_mix=""
while getopts "n:b:s:j:vm:h" opt; do
    case $opt in
        n) runs=$OPTARG ;;
        b) build=$OPTARG ;;
        s) first=$OPTARG ;;
        j) jobs=$OPTARG ;;
        v) virtual=1 ;;
        m) only_mix=$OPTARG ;;
        *)
            echo "usage: $0 [-n RUNS] [-b BUILD_DIR] [-s FIRST_SEED] [-j JOBS] [-v] [-m MIX[,MIX...]]" >&2
            exit 2
            ;;
    esac
done

for number in "$runs" "$first" "$jobs"; do
    case $number in
        '' | *[!0-9]*)
            echo "fault-soak: $number is not a whole number" >&2
            exit 2
            ;;
    esac
done
if [ "$jobs" -lt 1 ]; then
    echo "fault-soak: at least one job" >&2
    exit 2
fi

here=$(cd "$(dirname "$0")" && pwd)
tool=$build/turbinectl
sim=$build/turbinectl-sim
image_maker=$here/soak-coff-image.py
for program in "$tool" "$sim"; do
    if [ ! -x "$program" ]; then
        echo "fault-soak: $program not built" >&2
        exit 2
    fi
done

# name|simulator options
mixes=(
    "loss|loss=0.1"
    "corrupt|corrupt=0.1"
    "duplicate|duplicate=0.3"
    "late-2500|late=0.3,late-ms=2500"
    "late-4000|late=0.3,late-ms=4000"
    "txfail|txfail=0.1"
    "combined|loss-up=0.15,late=0.3,late-ms=2500,duplicate=0.2,corrupt=0.05"
    "loss-5|loss=0.05"
    "loss-20|loss=0.2"
    "bufcrc-4|bufcrc-fail=4"
    "bufcrc-dup|bufcrc-fail=2,duplicate=0.3,late=0.2,late-ms=2500"
    "seq0|seq-echo=0"
    "seq0-late|seq-echo=0,loss-up=0.15,late=0.3,late-ms=2500"
    "seq0-dup|seq-echo=0,duplicate=0.3,loss=0.05"
    "seq0-4000|seq-echo=0,late=0.3,late-ms=4000"
    "statuses|status-reorder=0.3,status-dup=0.2,txfail=0.05,radio-buffers=2"
)

if [ -n "$only_mix" ]; then
    chosen=()
    IFS=, read -r -a wanted <<< "$only_mix"
    for name in "${wanted[@]}"; do
        found=""
        for entry in "${mixes[@]}"; do
            [ "${entry%%|*}" = "$name" ] && found=$entry
        done
        if [ -z "$found" ]; then
            echo "fault-soak: no mix named $name" >&2
            exit 2
        fi
        chosen+=("$found")
    done
    mixes=("${chosen[@]}")
fi

# The summary line of the status command (docs/monitor.md) for the one
# turbine, on the simulated grid of about 120 V per leg.
stat_pattern='^STAT: Turb 101; +-?[0-9]+ WHr :: -?[0-9]+ rpm - -?[0-9]+\.[0-9][0-9] tsr, -?[0-9]+ W \(-?[0-9]+ Wr\), Line 1[0-3][0-9]\.[0-9]/1[0-3][0-9]\.[0-9], Temp -?[0-9]+\.[0-9] C$'
# Energy grows by at most the rotor's 2.4 kW for the length of a run.
max_energy_gap_whr=100

work=$(mktemp -d "${TMPDIR:-/tmp}/fault-soak.XXXXXX")
# The firmware images of every run: image-<seed>.coff (step 4) and
# update-<seed>.coff (step 5).
images=$work/images
mkdir -p "$images"

# Table lines of a print-form file (tables 0-8 by letter, table 9 as ';').
table_lines() {
    grep -E '^[OITGCFPSX;],' "$1"
}

# Compares the table lines of $1 with those of the truth $2 by letter:
# prints "differ" when a present line differs, "missing" when a line is
# absent, "same" otherwise.
compare_tables() {
    awk -F, '
        NR == FNR { if ($0 ~ /^[OITGCFPSX;],/) truth[$1] = $0; next }
        $0 ~ /^[OITGCFPSX;],/ {
            if (!($1 in truth) || truth[$1] != $0) differ = 1
            seen[$1] = 1
        }
        END {
            for (t in truth) if (!(t in seen)) missing = 1
            print differ ? "differ" : missing ? "missing" : "same"
        }' "$2" "$1"
}

# The restore file: the first three elements of tables O and G changed to
# values drawn from the seed.  Writes it to $2 and the expected tables
# (the truth with those elements replaced) to $3.
make_restore() {
    awk -F, -v seed="$1" -v restore="$2" -v expected="$3" '
        $0 ~ /^[OITGCFPSX;],/ && ($1 == "O" || $1 == "G") {
            line = $1 "," $2 ","
            out = $1 ",3,"
            for (i = 3; i <= NF - 1; i++) {
                v = $i
                if (i <= 5) {
                    v = (seed * 7919 + i * 104729 + ($1 == "G") * 613) % 65000 + 1
                    if (v == $i) v = v + 1
                    out = out v ","
                }
                line = line v ","
            }
            print out > restore
            print line > expected
            next
        }
        { print > expected }' "$4"
}

# The energy figure of the summary line in $1, empty when there is none.
# Into the variable named $2; read by bash itself, as the judging of a run
# takes more processes than its turbinectl runs otherwise.
energy_of() {
    local line
    printf -v "$2" '%s' ""
    while IFS= read -r line; do
        if [[ $line =~ ^STAT:\ Turb\ [0-9]+\;\ +(-?[0-9]+)\ WHr ]]; then
            printf -v "$2" '%s' "${BASH_REMATCH[1]}"
            return
        fi
    done < "$1"
}

# The steps of the current run that did not claim success, and those that
# claimed it over different data (soak_run's locals).
note_said() { said="$said $1"; }
note_corrupt() { corrupt="$corrupt $1"; }

# A turbinectl run over the faulty line (soak_run's pty).  The simulator
# drops what is still in flight when it sees the device closed; the pause
# lets it see that before the next run opens the device, so that a reply held
# back during one run cannot reach the next.
over_faulty_line() {
    "$tool" -D "$faulty" "$@"
    local status=$?
    [ $virtual = 1 ] || sleep 0.1
    return $status
}

# Ends a run's simulator.  Its process id is forgotten first, so that the
# interrupt handler never kills a number the system has given to another
# process.
stop_sim() {
    rm -f "$2.sim"
    kill -TERM "$1" 2> /dev/null
    wait "$1" 2> /dev/null
}

# Seconds since the epoch, with fractions (bash's own clock: no process).
now() { echo "$EPOCHREALTIME"; }

# Microseconds since the epoch, into the variable named $1.
now_us() { printf -v "$1" '%s' "${EPOCHREALTIME/./}"; }

# One run: seed, mix name, simulator options.  Appends
# "mix outcome seed seconds update-outcome steps..." to the result file $4.
soak_run() {
    local seed=$1 mix=$2 options=$3 results=$4
    local dir=$work/run-$seed
    mkdir -p "$dir"
    local said="" corrupt="" began crc_hex update_crc_hex
    now_us began
    # The radio module cache of this run alone: a turbine found in one run
    # must not be taken for granted by another.
    export XDG_CACHE_HOME=$dir/cache

    local sim_pid="" faulty clean
    if [ $virtual = 1 ]; then
        faulty="sim:seed=$seed,$options,state=$dir/site.state,virtual-time=1"
        clean="sim:seed=$seed,state=$dir/site.state,virtual-time=1"
    else
        "$sim" "seed=$seed,$options" > "$dir/sim.out" 2> "$dir/sim.err" &
        sim_pid=$!
        echo $sim_pid > "$results.sim"
        local waited=0
        while [ ! -s "$dir/sim.out" ] && [ $waited -lt 500 ]; do
            sleep 0.01
            waited=$((waited + 1))
        done
        faulty=$(head -n 1 "$dir/sim.out")
        clean=$faulty
        if [ -z "$faulty" ]; then
            echo "$mix harness $seed 0 - turbinectl-sim-did-not-start" >> "$results"
            stop_sim $sim_pid "$results"
            return
        fi
    fi

    # The truth before any write: the same seed without faults, in process.
    local truth_device="sim:seed=$seed"
    [ $virtual = 0 ] || truth_device="$truth_device,virtual-time=1"
    "$tool" -D "$truth_device" sp print all > "$dir/truth.sp" 2> "$dir/truth.err"
    if [ "$(table_lines "$dir/truth.sp" | wc -l)" -ne 10 ]; then
        echo "$mix harness $seed 0 - fault-free-read-failed" >> "$results"
        [ -z "$sim_pid" ] || stop_sim $sim_pid "$results"
        return
    fi

    # 1. backup
    over_faulty_line sp print all > "$dir/backup.sp" 2> "$dir/backup.err"
    local status=$?
    case $status:$(compare_tables "$dir/backup.sp" "$dir/truth.sp") in
        0:same) ;;
        0:differ) note_corrupt backup ;;
        *) note_said backup ;;
    esac

    # 2. restore
    make_restore "$seed" "$dir/restore.sp" "$dir/expected.sp" "$dir/truth.sp"
    over_faulty_line sp read "$dir/restore.sp" > "$dir/restore.out" 2> "$dir/restore.err"
    status=$?
    local restore_claimed=0
    if [ $status -eq 0 ] && grep -qx '+ setpoints loaded' "$dir/restore.out"; then
        restore_claimed=1
    else
        note_said restore
    fi

    # 3. status
    over_faulty_line -t101 stat > "$dir/stat.out" 2> "$dir/stat.err"
    status=$?
    local stat_claimed=0
    if [ $status -eq 0 ] && grep -q '^STAT:' "$dir/stat.out"; then
        stat_claimed=1
        if grep '^STAT:' "$dir/stat.out" | grep -Evq "$stat_pattern"; then
            note_corrupt stat-malformed
        fi
    else
        note_said stat
    fi

    # 3b. a turbine that is not there
    over_faulty_line -t102 stat > "$dir/wrong.out" 2> "$dir/wrong.err"
    status=$?
    if [ $status -eq 0 ] || grep -q '^STAT:' "$dir/wrong.out"; then
        note_corrupt wrong-turbine
    fi

    # 4. firmware (the images are the job's, made before its first run)
    local pages crc update_pages update_crc
    read -r pages crc update_pages update_crc <<< "${image_figures[$seed]}"
    printf -v crc_hex '%04x' "$crc"
    printf -v update_crc_hex '%04x' "$update_crc"
    printf 'boot enter\nboot coff %s\n' "$images/image-$seed.coff" > "$dir/firmware.cmd"
    over_faulty_line file "$dir/firmware.cmd" > "$dir/firmware.out" 2> "$dir/firmware.err"
    status=$?
    local firmware_claimed=0
    if [ $status -eq 0 ] && grep -q '+ sent [0-9]* pages' "$dir/firmware.out" &&
        ! grep -q '^- fail' "$dir/firmware.out"; then
        firmware_claimed=1
        grep -qF "+ sent $pages pages, ( 0x$crc_hex = $crc crc)" "$dir/firmware.out" ||
            note_corrupt firmware-report
    else
        note_said firmware
    fi

    # 5. update
    local update_outcome=ok
    over_faulty_line boot update "$images/update-$seed.coff" --version 7 --force > "$dir/update.out" 2> "$dir/update.err"
    status=$?
    local update_claimed=0
    if [ $status -eq 0 ] && grep -q '^+ updated:' "$dir/update.out"; then
        update_claimed=1
        if ! grep -q "^+ updated: .*(image crc 0x$update_crc_hex, version 7 recorded)$" "$dir/update.out"; then
            note_corrupt update-report
            update_outcome=silent-corrupt
        fi
    else
        note_said update
        update_outcome=failed-said
    fi

    # 6. the clean read-back: the CRC lines come in the order asked
    [ -z "$sim_pid" ] || kill -USR2 $sim_pid
    printf 'boot enter\nboot crc %s\nboot crc %s\nboot exit\nsp print all\nstat\n' \
        "$pages" "$update_pages" > "$dir/verify.cmd"
    "$tool" -D "$clean" file "$dir/verify.cmd" > "$dir/verify.out" 2> "$dir/verify.err"
    if [ $restore_claimed = 1 ] && [ "$(compare_tables "$dir/verify.out" "$dir/expected.sp")" != same ]; then
        note_corrupt restore
    fi
    local line
    local -a crc_lines=()
    while IFS= read -r line; do
        [[ $line == " + crc"* ]] && crc_lines+=("$line")
    done < "$dir/verify.out"
    if [ $firmware_claimed = 1 ] && [ "${crc_lines[0]-}" != " + crc ( $crc_hex ) : $crc" ]; then
        note_corrupt firmware
    fi
    if [ $update_claimed = 1 ] && [ "${crc_lines[1]-}" != " + crc ( $update_crc_hex ) : $update_crc" ]; then
        note_corrupt update
        update_outcome=silent-corrupt
    fi
    if [ $stat_claimed = 1 ]; then
        local before after
        energy_of "$dir/stat.out" before
        energy_of "$dir/verify.out" after
        if [ -n "$before" ] && [ -n "$after" ] &&
            { [ "$before" -gt "$after" ] || [ $((after - before)) -gt $max_energy_gap_whr ]; }; then
            note_corrupt stat-energy
        fi
    fi

    [ -z "$sim_pid" ] || stop_sim $sim_pid "$results"

    local ended tenths took
    now_us ended
    tenths=$(((ended - began + 50000) / 100000))
    took=$((tenths / 10)).$((tenths % 10))
    if [ -n "$corrupt" ]; then
        echo "$mix silent-corrupt $seed $took $update_outcome$corrupt" >> "$results"
    elif [ -n "$said" ]; then
        echo "$mix failed-said $seed $took $update_outcome$said" >> "$results"
        rm -rf "$dir"
    else
        echo "$mix ok $seed $took $update_outcome" >> "$results"
        rm -rf "$dir"
    fi
}

# Job j takes runs j, j+jobs, j+2*jobs, ...  One Python process makes the
# images of all its runs first (scripts/soak-coff-image.py --each): started
# once a run, it took most of a virtual run's time.
worker() {
    local job=$1 i seed figures
    local -a seeds=()
    declare -gA image_figures=()
    for ((i = job; i < runs; i += jobs)); do seeds+=($((first + i))); done
    [ ${#seeds[@]} -gt 0 ] || return
    while read -r seed figures; do
        image_figures[$seed]=$figures
    done < <(python3 "$image_maker" --each "$images" "${seeds[@]}")
    for ((i = job; i < runs; i += jobs)); do
        local entry=${mixes[i % ${#mixes[@]}]}
        soak_run $((first + i)) "${entry%%|*}" "${entry#*|}" "$work/results-$job"
    done
}

# Interrupted: end the workers and the simulators they started.
# shellcheck disable=SC2317  # called by the trap
stop_soak() {
    kill -TERM "${pids[@]}" 2> /dev/null
    for f in "$work"/*.sim; do
        [ -f "$f" ] && kill -TERM "$(cat "$f")" 2> /dev/null
    done
    echo "fault-soak: interrupted; files in $work" >&2
    exit 2
}

started=$(now)
pids=()
trap stop_soak INT TERM
for ((j = 0; j < jobs; j++)); do
    : > "$work/results-$j"
    worker $j &
    pids+=($!)
done
wait "${pids[@]}"
finished=$(now)

cat "$work"/results-* > "$work/results"
printf '%s\n' "${mixes[@]}" | awk -F'|' -v results="$work/results" '
    { names[NR] = $1; options[$1] = $2 }
    END {
        while ((getline line < results) > 0) {
            split(line, f, " ")
            runs[f[1]]++; count[f[1], f[2]]++; seconds[f[1]] += f[4]
            all++; total[f[2]]++; allseconds += f[4]
            update[f[1], f[5]]++; updates[f[5]]++
        }
        format = "%-10s %-68s %5s %5s %12s %15s %10s %12s %15s %6s\n"
        printf format, "mix", "options", "runs", "ok", "failed-said", "silent-corrupt",
            "update ok", "failed-said", "silent-corrupt", "s/run"
        for (i = 1; i <= NR; i++) {
            m = names[i]
            printf format, m, options[m], runs[m] + 0, count[m, "ok"] + 0, count[m, "failed-said"] + 0,
                count[m, "silent-corrupt"] + 0, update[m, "ok"] + 0, update[m, "failed-said"] + 0,
                update[m, "silent-corrupt"] + 0, runs[m] ? sprintf("%.1f", seconds[m] / runs[m]) : "-"
        }
        printf format, "total", "", all + 0, total["ok"] + 0, total["failed-said"] + 0,
            total["silent-corrupt"] + 0, updates["ok"] + 0, updates["failed-said"] + 0,
            updates["silent-corrupt"] + 0, all ? sprintf("%.1f", allseconds / all) : "-"
        if (total["harness"]) printf "runs the soak could not judge: %d\n", total["harness"]
    }'
awk -v s="$started" -v f="$finished" -v n="$runs" -v j="$jobs" 'BEGIN {
    printf "wall time %.1f s for %d runs with %d job(s): %.1f s per run\n", f - s, n, j, (f - s) / (n ? n : 1)
}'

if grep -q ' silent-corrupt ' "$work/results"; then
    echo "silent corruptions (steps that claimed success over different data):"
    awk '$2 == "silent-corrupt" {
        steps = ""
        for (i = 6; i <= NF; i++) steps = steps " " $i
        printf "  seed %d, %s:%s\n", $3, $1, steps
    }' "$work/results" | sort -k2n
    echo "their files are kept in $work/run-<seed>"
    exit 1
fi
if grep -q ' harness ' "$work/results"; then
    grep ' harness ' "$work/results" >&2
    echo "fault-soak: the soak could not judge every run; files in $work" >&2
    exit 2
fi
rm -rf "$work"
exit 0
