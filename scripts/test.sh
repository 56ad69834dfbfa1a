#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the Release build
# (assertions kept) and a Release build under AddressSanitizer and
# UndefinedBehaviorSanitizer, so parsers and the request loop are always
# checked for memory errors. The desktop window test (Release tree only) starts
# its own virtual display and session bus (xvfb-run, dbus-run-session). Last, every
# libFuzzer target runs for a short while (clang tree, ASan and UBSan).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
jobs="$(nproc)"

scripts/build.sh release
ctest --test-dir build/release --output-on-failure -j "$jobs"

scripts/build.sh sanitize
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
  ctest --test-dir build/sanitize --output-on-failure -j "$jobs" -L sanitize

scripts/build.sh fuzz
ctest --test-dir build/fuzz --output-on-failure -j "$jobs" -L fuzz
