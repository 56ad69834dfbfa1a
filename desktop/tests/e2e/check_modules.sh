#!/usr/bin/env bash
# The window checks' modules read by TypeScript before any window opens: a name
# used but never imported (or imported and never used) or a syntax error fails
# here in seconds rather than as a step of the long window run.
# Usage: check_modules.sh PAGE_FOLDER
set -euo pipefail
page=$1
cd "$(dirname "$0")"
out=$("$page/node_modules/.bin/tsc" --allowJs --checkJs --noEmit --target es2022 --module nodenext \
  --moduleResolution nodenext --skipLibCheck --typeRoots "$page/node_modules/@types" --types node \
  --noUnusedLocals e2e.mjs 2>&1 || true)
# Only these: the checks are plain JavaScript, so TypeScript's guesses at types are not errors here.
if grep -E 'error TS(1[0-9]{3}|2304|2305|2552|2724|6133|6192):' <<<"$out"; then
  exit 1
fi
echo "the window checks' modules import every name they use"
