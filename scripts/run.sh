#!/usr/bin/env bash
# Opens the desktop program's window: checks for a display first, installs what
# is missing, and builds only the program, its engine and the page they embed
# (in build/release, configured as scripts/build.sh does, so the test run reuses them).
set -euo pipefail
cd "$(dirname "$0")/.."
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
  echo "There is no display to open the window on (neither DISPLAY nor WAYLAND_DISPLAY is set)." >&2
  exit 1
fi
scripts/setup.sh
scripts/build.sh release quorvanta quorvanta-engine
exec build/release/desktop/quorvanta
