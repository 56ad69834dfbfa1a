#!/usr/bin/env bash
# Builds what the desktop program's tests need in build/release (configured as
# scripts/build.sh does, test seams on) and runs only those tests: the bridge
# tests, the update service's tests, the page's Vitest run, the window test and
# the end-to-end run of the real window under Xvfb (10 to 20 minutes; E2E_ONLY=a,b
# runs only the steps whose names start so). scripts/test.sh runs them too, with
# everything else.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh release quorvanta quorvanta-engine quorvanta_desktop_tests quorvanta_update_tests \
  quorvanta-window-test quorvanta-fake-engine quorvanta-bridge-host write_monker_save
build/release/desktop/quorvanta_desktop_tests
build/release/desktop/quorvanta_update_tests
ctest --test-dir build/release --output-on-failure \
  -R '^(page_vitest|desktop_window|desktop_e2e_modules|desktop_e2e)$'
