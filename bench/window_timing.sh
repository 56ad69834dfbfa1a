#!/usr/bin/env bash
# Where the window's time goes, by hand (figures in docs/benchmarks.md):
#   bench/window_timing.sh PROGRAM ENGINE PAGE_FOLDER OUT [SECONDS]
# - cold start: program start, the page's first file served, load committed
#   and finished, first paint, the page's script ready;
# - a small request's round trip, page (fetch) and solver worker (synchronous
#   XMLHttpRequest), with and without an engine behind it, broken down by leg
#   on the desktop program's side, against the same request over the
#   engine's stdin;
# - iterations a second driven by the page against the engine driven over its
#   stdin right before and right after the page (the machine's pace drifts),
#   in the same run: heads-up river spots (one request an iteration, as
#   before, and requests of many iterations, as the worker now asks) and the
#   three-way window step's spot (slices one after another, and with the
#   next slice already asked).
# PROGRAM must be a test build's (it runs under WebKit's driver). Each run
# starts from a fresh profile; with WARM_START=1 it keeps the cache folder an
# earlier run into the same OUT left (Mesa's compiled shaders among it), as
# every start after a user's first does. START_ONLY=1 ends the run after the
# cold start.
set -euo pipefail
program=$(realpath "$1")
engine=$(realpath "$2")
page=$(realpath "$3")
out=$4
seconds=${5:-4}
# The Node the build runs the page's tools on.
source "$(dirname "$0")/../scripts/node-env.sh"
page_node
source "$(dirname "$0")/../desktop/tests/virtual_display.sh"
mkdir -p "$out"
out=$(realpath "$out")
[[ -n "${WARM_START:-}" && -d "$out/cache" ]] && mv "$out/cache" "$out/cache.kept"
private_profile "$out"
[[ -d "$out/cache.kept" ]] && rm -rf "$out/cache" && mv "$out/cache.kept" "$out/cache"
export QUORVANTA_TIMING_LOG="$out/timing.log"
rm -f "$QUORVANTA_TIMING_LOG"
start_webdriver "$out"
echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
node "$(dirname "$0")/window_timing.mjs" "$program" "$page" "http://127.0.0.1:$port" "$engine" "$QUORVANTA_TIMING_LOG" "$seconds"
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
