#!/usr/bin/env bash
# Times the legs a saved solve travels through in the real window: the
# engine's snapshot and restore asked from the page, and the host's file
# writing and reading in pieces, each on its own. Run by hand on a test tree
# (it needs the dialog answers): [DIRECT_ROUNDS=N] transfer_timing.sh PROGRAM PAGE_FOLDER OUT [three-way]
# TIMING_SCRIPT=reply_size_timing.mjs runs the exchange-size experiment instead.
# With "three-way", a three-player solve of several hundred MB is built, saved
# and opened through the File menu instead (threeway_transfer_timing.mjs).
set -euo pipefail
program=$1
page=$2
out=$3
kind=${4:-}
# The Node the build runs the page's tools on.
source "$(dirname "$0")/../../../scripts/node-env.sh"
page_node
source "$(dirname "$0")/../virtual_display.sh"
mkdir -p "$out"
private_profile "$out"
export QUORVANTA_TEST_ANSWERS="$out/dialog-answers.txt"
# One save and one open for each of the compact and the full snapshot, by the desktop program, then through the page.
# DIRECT_ROUNDS=N repeats the desktop program's legs N times and leaves out the page's.
for _ in $(seq 1 $((4 * ${DIRECT_ROUNDS:-1}))); do echo "$out/direct.plosolve"; done >"$QUORVANTA_TEST_ANSWERS"
printf '%s\n' "$out/timing.plosolve" "$out/timing.plosolve" "$out/timing.plosolve" "$out/timing.plosolve" \
  >>"$QUORVANTA_TEST_ANSWERS"
start_webdriver "$out"
# The by-hand scripts find the program under this driver.
export E2E_DRIVER_PID=$driver
if [[ "$kind" == three-way ]]; then
  rm -f "$out/timing.plosolve"
  node "$(dirname "$0")/threeway_transfer_timing.mjs" "$program" "$page" "http://127.0.0.1:$port" "$out/timing.plosolve"
else
  node "$(dirname "$0")/${TIMING_SCRIPT:-transfer_timing.mjs}" "$program" "$page" "http://127.0.0.1:$port"
fi
