# Shared by the tests of grading through the batch scheduler: a one-machine Slurm of the test's
# own in a scratch folder, stopped when the test ends however it ends, and the comparison of a
# grading through it with a local one.
#
# A test sources this file with KIT_BIN_DIR (the kit's programs) and KIT_SOURCE_DIR (the checkout)
# set; exit status 77 tells CTest it was skipped, with the reason on standard output.

set -euo pipefail

bin=${KIT_BIN_DIR:?}
source_dir=${KIT_SOURCE_DIR:?}
local_slurm=$source_dir/tools/local-slurm

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

skip_without_slurm() {
    local program
    for program in munged slurmctld slurmd sbatch squeue scontrol; do
        if ! command -v "$program" >/dev/null && [[ ! -x /usr/sbin/$program ]]; then
            echo "SKIP: $program is not installed (Debian packages slurm-wlm and munge)"
            exit 77
        fi
    done
}

# A scratch folder and a Slurm of its own in it, both gone when the test ends.
start_slurm() {
    scratch=$(mktemp -d "${TMPDIR:-/tmp}/kit-slurm-test.XXXXXX")
    trap 'stop_slurm' EXIT
    "$local_slurm" start "$scratch/slurm"
    export SLURM_CONF=$scratch/slurm/slurm.conf
}

# Helpers a test started in the background, stopped before the daemons.
helper_pids=()

stop_slurm() {
    local status=$? pid
    for pid in "${helper_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    "$local_slurm" stop "$scratch/slurm" || status=1
    if [[ $status -eq 0 ]]; then
        rm -rf "$scratch"
    else
        echo "the scratch folder is kept: $scratch" >&2
    fi
    exit $status
}

# Grades CONTEST into RESULTS through Slurm and waits for the standings.
grade_through_slurm() {
    local contest=$1 results=$2
    "$bin/grade-contest" "$contest" -o "$results" --slurm || fail "--slurm ended with $?"
    "$bin/grade-contest" --wait "$results" || fail "--wait ended with $?"
}

# The same verdicts and points for every run, the same standings, the same score files byte for
# byte (they hold no times: a line twice or missing shows), and every sheet with each of its
# tests once.
same_gradings() {
    local local_results=$1 slurm_results=$2 sheet
    "$bin/grade-contest" --compare "$local_results" "$slurm_results" || fail "the runs differ (above)"
    cmp "$local_results/standings.csv" "$slurm_results/standings.csv" || fail "standings.csv differs"
    [[ $(wc -l <"$slurm_results/results.csv") -eq $(wc -l <"$local_results/results.csv") ]] ||
        fail "results.csv has another number of runs"
    # The score files only: a contestant's own output may differ from run to run (a random one).
    local file scores=0
    while IFS= read -r -d '' file; do
        scores=$((scores + 1))
        cmp "$local_results/$file" "$slurm_results/$file" || fail "$file differs"
    done < <(cd "$local_results" && find . -name borderou.rez -print0 -o -name PUNCTAJ.TXT -print0 -o -name log.txt -print0)
    [[ $(cd "$slurm_results" && find . -path ./.slurm -prune -o \( -name borderou.rez -o -name PUNCTAJ.TXT -o -name log.txt \) -print | wc -l) -eq $scores ]] ||
        fail "another number of score files"
    local sheets=0
    while IFS= read -r -d '' sheet; do
        sheets=$((sheets + 1))
        if [[ -n $(sort "$sheet" | uniq -d) ]]; then fail "a line twice in $sheet"; fi
    done < <(find "$slurm_results" -path "$slurm_results/.slurm" -prune -o -name borderou.rez -print0)
    [[ $sheets -gt 0 ]] || fail "no sheet in $slurm_results"
    echo "same gradings: $(($(wc -l <"$slurm_results/results.csv") - 1)) runs, $sheets sheets"
}
