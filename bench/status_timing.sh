#!/usr/bin/env bash
# How long the Postflop status bar's text stands still while a long solve runs, by hand:
#   [STATUS_BOARD=cards] [STATUS_HANDS=n|all] [STATUS_ITERATIONS=n] bench/status_timing.sh PROGRAM PAGE_FOLDER OUT
# A spot of STATUS_HANDS hands a side (the first n four-card hands off the board; "all" for every hand, which an
# exact turn needs about 14.6 GB for) on STATUS_BOARD (Qs8d3c2h unless set: an exact turn; a flop is solved in
# buckets as the setup offers) is solved from the setup until STATUS_ITERATIONS iterations are counted (2 unless
# set), then stopped. Every text the bar shows is noted in the page; the report gives the longest time one stood
# still from the first "Solving" to that count, the text it was, whether a per cent ever went back, and the load.
# PROGRAM must be a test build's (it runs under WebKit's driver).
set -euo pipefail
program=$(realpath "$1")
page=$(realpath "$2")
out=$3
source "$(dirname "$0")/../desktop/tests/virtual_display.sh"
mkdir -p "$out"
out=$(realpath "$out")
private_profile "$out"
start_webdriver "$out"
echo "load before: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
node "$(dirname "$0")/status_timing.mjs" "$program" "$page" "$out" "http://127.0.0.1:$port"
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
