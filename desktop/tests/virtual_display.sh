# Sourced by the window tests (window_test.sh, e2e/e2e.sh) at their start:
# re-runs the calling script under a virtual display (Xvfb) with its own
# session bus, and gives `private_profile DIR` for the web view's folders
# and `start_webdriver DIR` for the driver.

if [[ -z "${QUORVANTA_UNDER_XVFB:-}" ]]; then
  export QUORVANTA_UNDER_XVFB=1
  # -a finds a free display, so the test can run beside others.
  exec xvfb-run -a -s "-screen 0 1920x1080x24 -nolisten tcp" dbus-run-session -- "$0" "$@"
fi

# WebKit runs its web processes in a bubblewrap sandbox, which needs user
# namespaces; where a container forbids them, run the test without it.
if ! bwrap --ro-bind / / --unshare-all --die-with-parent true 2>/dev/null; then
  echo "note: bubblewrap cannot make a sandbox here; the web view runs unsandboxed for this test"
  export WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS=1
fi

# Fresh data, cache, config and runtime folders below DIR for the program under test.
private_profile() {
  rm -rf "$1/data" "$1/cache" "$1/config" "$1/runtime"
  mkdir -p "$1/data" "$1/cache" "$1/config" "$1/runtime"
  chmod 700 "$1/runtime"
  # The engine remembers the chosen preflop folder below the config folder: a run
  # must neither read another run's choice nor leave its own in the user's.
  export XDG_DATA_HOME="$1/data" XDG_CACHE_HOME="$1/cache" XDG_CONFIG_HOME="$1/config" XDG_RUNTIME_DIR="$1/runtime"
  # No accessibility bus is started here; the web view should not wait for one.
  export NO_AT_BRIDGE=1
}

# Starts WebKitWebDriver on a free port, its log in DIR/driver.log, and waits
# until it listens; sets `driver` (its pid, killed when the script exits) and
# `port`. The window's processes are found under this pid, never by name.
start_webdriver() {
  port=$(node -e 'const s = require("net").createServer().listen(0, "127.0.0.1", () => { console.log(s.address().port); s.close(); })')
  WebKitWebDriver --host=127.0.0.1 --port="$port" >"$1/driver.log" 2>&1 &
  driver=$!
  trap 'kill "$driver" 2>/dev/null || true' EXIT
  for _ in $(seq 1 100); do
    node -e "require('net').connect($port, '127.0.0.1').on('connect', () => process.exit(0)).on('error', () => process.exit(1))" && break
    sleep 0.1
  done
}
