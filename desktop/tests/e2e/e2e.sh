#!/usr/bin/env bash
# End-to-end tests of the real `quorvanta` window, driven by WebKitWebDriver
# (the program started with --automation) under a virtual display with its
# own session bus. Screenshots are kept in OUT/screenshots.
# Usage: e2e.sh PROGRAM PAGE_FOLDER OUT [ENGINE [MONKER_WRITER]]
# MONKER_WRITER writes the tests' synthetic MonkerSolver turn save to a path.
set -euo pipefail
program=$1
page=$2
out=$3
engine=${4:-}
monker_writer=${5:-}

source "$(dirname "$0")/../virtual_display.sh"
# A second run of the same tree beside this one (a developer's own, a second
# CI) keeps its profile, files and screenshots in a folder of its own.
mkdir -p "$out"
exec 9>"$out/.run-lock"
if ! flock -n 9; then
  out="$out/beside-$$"
  mkdir -p "$out"
  echo "note: another window run holds $3; this one keeps its files in $out"
fi
rm -rf "$out/screenshots"
mkdir -p "$out/screenshots"
private_profile "$out"
# Solves the checks save by default go below a documents folder of their own, not the user's.
rm -rf "$out/documents"
mkdir -p "$out/documents"
export XDG_DOCUMENTS_DIR="$out/documents"
# The file dialogs answer from this list (test builds only); e2e.mjs writes
# it before each window opens.
export QUORVANTA_TEST_ANSWERS="$out/dialog-answers.txt"
: >"$QUORVANTA_TEST_ANSWERS"

start_webdriver "$out"

# The checks find the window's processes under this driver, never by name or path.
export E2E_DRIVER_PID=$driver
node "$(dirname "$0")/e2e.mjs" "$program" "$page" "$out/screenshots" "http://127.0.0.1:$port" "$engine" "$monker_writer"
