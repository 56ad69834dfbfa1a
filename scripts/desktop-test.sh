#!/usr/bin/env bash
# Builds and runs only the desktop program's tests (bridge tests and the
# window test under Xvfb), for quick turns on desktop/. scripts/test.sh runs
# them too, with everything else.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/release --target quorvanta quorvanta_desktop_tests quorvanta-window-test \
  quorvanta-fake-engine quorvanta-bridge-host quorvanta-engine
build/release/desktop/quorvanta_desktop_tests
desktop/tests/window/window_test.sh build/release/desktop/quorvanta-window-test \
  build/release/desktop/window-test
