#!/usr/bin/env bash
# How soon a transfer's bar shows an amount, by hand (figures in docs/benchmarks.md):
#   bench/progress_timing.sh PROGRAM PAGE_FOLDER OUT
# The first start's example solve (a full-range turn) is stopped, then each case is run from the page as a user
# would, with every text the bar shows noted in the page by an observer: "Save to keep solving", "Keep this
# solve as the baseline" (out to a kept file and back into the engine), an open, and a compact "Save for study"
# right after it. For each: when the label first shows, when it first carries an amount, when the size is first
# known, the longest time the per cent stood still, whether it ever went back under one label, and the bars that
# went short of 100 %. PROGRAM must be a test build's (it runs
# under WebKit's driver and answers the file dialogs from a list).
set -euo pipefail
program=$(realpath "$1")
page=$(realpath "$2")
out=$3
source "$(dirname "$0")/../desktop/tests/virtual_display.sh"
mkdir -p "$out"
out=$(realpath "$out")
private_profile "$out"
rm -f "$out/progress.plosolve" "$out/study.plosolve"
export QUORVANTA_TEST_ANSWERS="$out/dialog-answers.txt"
printf '%s\n' "$out/progress.plosolve" "$out/progress.plosolve" "$out/study.plosolve" >"$QUORVANTA_TEST_ANSWERS"
start_webdriver "$out"
echo "load before: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
node "$(dirname "$0")/progress_timing.mjs" "$program" "$page" "http://127.0.0.1:$port" "$out"
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
