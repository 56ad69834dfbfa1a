#!/usr/bin/env bash
# End-to-end tests of the real `quorvanta` window, driven by WebKitWebDriver
# (the program started with --automation) under a virtual display with its
# own session bus. Screenshots are kept in OUT/screenshots.
# Usage: e2e.sh PROGRAM PAGE_FOLDER OUT
set -euo pipefail
program=$1
page=$2
out=$3

if [[ -z "${QUORVANTA_UNDER_XVFB:-}" ]]; then
  export QUORVANTA_UNDER_XVFB=1
  exec xvfb-run -a -s "-screen 0 1920x1080x24 -nolisten tcp" dbus-run-session -- "$0" "$@"
fi

# As in the window test: without user namespaces the web view runs unsandboxed.
if ! bwrap --ro-bind / / --unshare-all --die-with-parent true 2>/dev/null; then
  echo "note: bubblewrap cannot make a sandbox here; the web view runs unsandboxed for this test"
  export WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS=1
fi

rm -rf "$out/data" "$out/cache" "$out/runtime" "$out/screenshots"
mkdir -p "$out/data" "$out/cache" "$out/runtime" "$out/screenshots"
chmod 700 "$out/runtime"
export XDG_DATA_HOME="$out/data" XDG_CACHE_HOME="$out/cache" XDG_RUNTIME_DIR="$out/runtime"
export NO_AT_BRIDGE=1

# A free port for the driver.
port=$(node -e 'const s = require("net").createServer().listen(0, "127.0.0.1", () => { console.log(s.address().port); s.close(); })')
WebKitWebDriver --host=127.0.0.1 --port="$port" >"$out/driver.log" 2>&1 &
driver=$!
trap 'kill "$driver" 2>/dev/null || true' EXIT
for _ in $(seq 1 100); do
  node -e "require('net').connect($port, '127.0.0.1').on('connect', () => process.exit(0)).on('error', () => process.exit(1))" && break
  sleep 0.1
done

node "$(dirname "$0")/e2e.mjs" "$program" "$page" "$out/screenshots" "http://127.0.0.1:$port"
