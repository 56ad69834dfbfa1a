#!/usr/bin/env bash
# SIGTERM to the window while a save streams, again and again (figures in docs/benchmarks.md):
#   [RUNS=6] [VARIANTS=keep,three-way] [AT="0 50 99"] bench/close_during_save.sh PROGRAM PAGE_FOLDER OUT ENGINE
# Each run is the window check of one variant alone (desktop/tests/e2e/areas/closing.mjs), in a window run of its
# own under Xvfb:
#   keep       "Save to keep solving" of the first start's example solve (a full-range turn, a few hundred MB)
#   three-way  "Save to keep solving" of a three-player flop of about 500 MB, which its engine writes itself
# The runs take turns at the points of AT: the close comes once that share of the file (per cent) is in its part
# file, 0 as soon as its first MiB is; near 100 the save's thread is syncing the file when the engines are killed.
# A run passes when the program exits 0 and leaves no part file and no note of one, and the file it was saving
# over whole. Per run: pass or fail, what was left, the time from SIGTERM to the exit, the save's bytes on disk
# when the signal came, and the load; then how many runs of each variant left a part file. PROGRAM must be a test
# build's (the checks answer its file dialogs from a list). The three-player variant needs about 1 GB in its engine.
set -uo pipefail
program=$(realpath "$1")
page=$(realpath "$2")
out=$(realpath -m "$3")
engine=$(realpath "$4")
runs=${RUNS:-6}
here=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "$out"

declare -A step=(
  [keep]="a close during a save: Save to keep solving"
  [three-way]="a close during a save: a three-player save"
)
read -r -a points <<<"${AT:-0 50 99}"
echo "$(nproc) cores; load at the start $(cut -d' ' -f1-3 /proc/loadavg)"
variants=${VARIANTS:-keep,three-way}
for variant in ${variants//,/ }; do
  [[ -n "${step[$variant]:-}" ]] || { echo "unknown variant \"$variant\" (keep, three-way)" >&2; exit 2; }
  left=0
  failed=0
  for ((i = 1; i <= runs; i++)); do
    log="$out/$variant.$i.log"
    at=${points[$(((i - 1) % ${#points[@]}))]}
    E2E_CLOSE_AT_PERCENT=$at E2E_ONLY="${step[$variant]}" "$here/scripts/page-packages.sh" "$here/desktop/tests/e2e/e2e.sh" \
      "$program" "$page" "$out/run" "$engine" >"$log" 2>&1
    rc=$?
    info=$(grep -o 'INFO close during .*' "$log" | sed 's/^INFO close during //')
    if grep -q '^FAIL .*no part file is left' "$log"; then left=$((left + 1)); fi
    ((rc == 0)) || failed=$((failed + 1))
    echo "$variant run $i, closed at $at %: $([[ $rc == 0 ]] && echo pass || echo FAIL); ${info:-no figures (see $log)}"
    grep '^FAIL' "$log" | sed 's/^/    /'
  done
  echo "$variant: $left of $runs runs left a part file; $failed of $runs failed"
done
echo "load at the end $(cut -d' ' -f1-3 /proc/loadavg)"
