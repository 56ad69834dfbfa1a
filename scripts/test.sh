#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the Release build
# (assertions kept) and a Release build under AddressSanitizer and
# UndefinedBehaviorSanitizer, so parsers and the request loop are always
# checked for memory errors. The desktop window tests (Release tree only) start
# their own virtual display and session bus (xvfb-run, dbus-run-session). Last, every
# libFuzzer target runs for a short while (clang tree, ASan and UBSan).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
jobs="$(nproc)"

scripts/build.sh release
# The window tests spend most of their time waiting on the page, so they run
# beside the rest of the suite and the other trees' builds instead of holding
# the whole run up; their output follows at the end.
window_tests='^desktop_(e2e|window)$'
window_log=build/release/window-tests.log
# Its own process group, so a failed stage ends the window run with it.
setsid ctest --test-dir build/release --output-on-failure -R "$window_tests" >"$window_log" 2>&1 &
window_pid=$!
trap 'kill -- "-$window_pid" 2>/dev/null || true' EXIT

ctest --test-dir build/release --output-on-failure -j "$jobs" -E "$window_tests"

scripts/build.sh sanitize
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
  ctest --test-dir build/sanitize --output-on-failure -j "$jobs" -L sanitize

scripts/build.sh fuzz
ctest --test-dir build/fuzz --output-on-failure -j "$jobs" -L fuzz

window_rc=0
wait "$window_pid" || window_rc=$?
trap - EXIT
echo "--- window tests (run beside the above) ---"
cat "$window_log"
exit "$window_rc"
