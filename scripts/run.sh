#!/usr/bin/env bash
# Opens the desktop program's window: checks for a display first, installs what
# is missing, checks that the display answers, and builds only the program, its
# engine and the page they embed (in build/release, configured as
# scripts/build.sh does, so the test run reuses them).
set -euo pipefail
cd "$(dirname "$0")/.."
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
  echo "There is no display to open the window on (neither DISPLAY nor WAYLAND_DISPLAY is set)." >&2
  exit 1
fi

# True when a display named in the environment answers: a Wayland display's
# socket, or an X display that xdpyinfo (x11-utils) can open.
display_answers() {
  if [[ -n "${WAYLAND_DISPLAY:-}" ]]; then
    local socket="$WAYLAND_DISPLAY"
    [[ "$socket" == /* ]] || socket="${XDG_RUNTIME_DIR:-/run/user/$(id -u)}/$socket"
    [[ -S "$socket" ]] && return 0
  fi
  [[ -n "${DISPLAY:-}" ]] && xdpyinfo >/dev/null 2>&1
}
check_display() {
  display_answers && return 0
  local x11="the X display \"${DISPLAY:-}\" (DISPLAY)" wayland="the Wayland display \"${WAYLAND_DISPLAY:-}\" (WAYLAND_DISPLAY)"
  local said
  if [[ -n "${DISPLAY:-}" && -n "${WAYLAND_DISPLAY:-}" ]]; then said="neither $x11 nor $wayland answers"
  elif [[ -n "${DISPLAY:-}" ]]; then said="$x11 does not answer"
  else said="$wayland does not answer"; fi
  echo "No window can open: $said. Start the program on a display that runs." >&2
  exit 1
}

# Asked before installing when the tool is there already, and in any case before building.
if command -v xdpyinfo >/dev/null || [[ -z "${DISPLAY:-}" ]]; then check_display; fi
scripts/setup.sh
check_display
scripts/build.sh release quorvanta quorvanta-engine
exec build/release/desktop/quorvanta
