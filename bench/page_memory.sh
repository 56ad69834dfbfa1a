#!/usr/bin/env bash
# The page's memory and its longest blocks, and a small request's cost beside
# the example's solve, in the real window (figures in docs/benchmarks.md):
#   bench/page_memory.sh PROGRAM PAGE_FOLDER OUT [requests|alone|handovers|histories]...
# - requests: three fresh starts; on each, as soon as the first start begins
#   solving the example, 200 preflop `system` requests (op 22) from the page
#   in batches of 20, each timed in the page, and the CPU time a request
#   costs the main threads of the web process and of the desktop program;
# - alone: the same with nothing solving beside them (the page brought back
#   from a kept setup): the request's own path;
# - handovers: a heads-up 20 bb Quick preflop solve, stopped; three times the
#   small blind's limp to the flop AsKh7c handed to Postflop: the web
#   process's memory (VmRSS and Pss) before and 20 s after each, and the
#   page's longest block while handing over (a 50 ms interval's gap);
# - histories: four opens of a file of 25,000 hands (19.5 MB) in "Spot from a
#   hand history", five keys typed in each: memory open and at the lowest in
#   the 30 s after closing, and each key's time.
# PROGRAM must be a test build's (it runs under WebKit's driver); PAGE_FOLDER
# is any checkout's desktop/page with its npm modules (for Selenium), so an
# older tree's program can be measured by the same script. Each part starts
# from a fresh profile. The web process is found under the driver this script
# started, never by name.
set -euo pipefail
source "$(dirname "$0")/../desktop/tests/virtual_display.sh"
program=$(realpath "$1")
page=$(realpath "$2")
out=$3
shift 3
parts=("$@")
((${#parts[@]})) || parts=(requests alone handovers histories)
mkdir -p "$out"
out=$(realpath "$out")
for part in "${parts[@]}"; do
  runs=1
  [[ "$part" == requests || "$part" == alone ]] && runs=${REQUEST_STARTS:-3}
  for run in $(seq 1 "$runs"); do
    # The program takes its folders from the driver's environment: a fresh profile, then a driver of its own.
    private_profile "$out"
    start_webdriver "$out"
    echo "== $part (start $run of $runs), load before: $(cut -d' ' -f1-3 /proc/loadavg)"
    node "$(dirname "$0")/page_memory.mjs" "$part" "$program" "$page" "http://127.0.0.1:$port" "$driver"
    echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
    kill "$driver" 2>/dev/null || true
    wait "$driver" 2>/dev/null || true
  done
done
