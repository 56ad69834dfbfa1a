#!/usr/bin/env bash
# How soon a transfer's bar shows an amount, by hand (figures in docs/benchmarks.md):
#   [PROGRESS_CASES=case,…] bench/progress_timing.sh PROGRAM PAGE_FOLDER OUT
# The first start's example solve (a full-range turn) is stopped, then each case is run from the page as a user
# would, with every text the bar shows noted in the page by an observer. The cases, in this order (all when
# PROGRESS_CASES is unset):
#   save          "Save to keep solving" of the example
#   baseline      "Keep this solve as the baseline" of the example (out to a kept file and back into the engine)
#   open          an open of what "save" wrote (so it needs "save")
#   compact       a compact "Save for study" of the example
#   small-keep    a small turn spot (SMALL_KEEP_HANDS a side, 1100 unless set: about 8 MB kept) solved and kept
#                 as the baseline, a baseline kept before cleared first (SMALL_KEEP_BESIDE=1 keeps it instead of it)
#   turn-exactly  the example's flop in buckets (FLOP_HANDS a side when set) solved, then one turn solved exactly
#                 from it, which keeps the flop solve first
#   three-way     a three-player flop of about 1.85 GB solved and saved with "Save to keep solving"
#   three-way-open  an open of what "three-way" wrote (so it needs "three-way")
# For each: when the label first shows, when it first carries an amount, when the size is first known, the
# longest time the per cent stood still, whether it ever went back under one label, and the bars that went short
# of 100 %, and the page's longest block (the largest lateness of a 50 ms interval, from the click to the report,
# which comes 2 s after the bar goes for an open). PROGRAM must be a test build's (it runs under WebKit's driver and answers the file dialogs from a
# list). The three-player case needs about 2 GB in its engine and as much on disk in OUT. BENCH_WINDOW=WIDTHxHEIGHT
# sizes the window; the exact turn's case keeps a screenshot of its bar in OUT/turn-keeping.png, the three-player
# open one of the window after it in OUT/three-way-opened.png and, with OPEN_SHOT=1, one of its bar half-way in
# OUT/three-way-opening.png.
set -euo pipefail
program=$(realpath "$1")
page=$(realpath "$2")
out=$3
source "$(dirname "$0")/../desktop/tests/virtual_display.sh"
mkdir -p "$out"
out=$(realpath "$out")
private_profile "$out"
rm -f "$out/progress.plosolve" "$out/study.plosolve" "$out/threeway.plosolve"
export QUORVANTA_TEST_ANSWERS="$out/dialog-answers.txt"
# The dialogs the chosen cases open, in their order.
cases=",${PROGRESS_CASES:-save,baseline,open,compact,small-keep,turn-exactly,three-way,three-way-open},"
: >"$QUORVANTA_TEST_ANSWERS"
[[ "$cases" == *,save,* ]] && echo "$out/progress.plosolve" >>"$QUORVANTA_TEST_ANSWERS"
[[ "$cases" == *,open,* ]] && echo "$out/progress.plosolve" >>"$QUORVANTA_TEST_ANSWERS"
[[ "$cases" == *,compact,* ]] && echo "$out/study.plosolve" >>"$QUORVANTA_TEST_ANSWERS"
[[ "$cases" == *,three-way,* ]] && echo "$out/threeway.plosolve" >>"$QUORVANTA_TEST_ANSWERS"
[[ "$cases" == *,three-way-open,* ]] && echo "$out/threeway.plosolve" >>"$QUORVANTA_TEST_ANSWERS"
start_webdriver "$out"
echo "load before: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
node "$(dirname "$0")/progress_timing.mjs" "$program" "$page" "$out" "http://127.0.0.1:$port"
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
