#!/usr/bin/env bash
# Runs COMMAND with the page's npm packages installed, on a Node they accept.
# Usage: page-packages.sh [COMMAND...]   (without COMMAND, only installs them)
#        page-packages.sh --check        (says which Node and npm, or why none)
# desktop/page/node_modules is one folder for every build tree and every run
# that uses it (the page build, Vitest, the window runs), and `npm ci` empties
# it before it fills it again. So it runs once for each package-lock.json,
# whichever tree asks first, and never while a command of this script uses the
# packages: those hold desktop/page/.packages.lock shared while they run, an
# install holds it alone.
set -euo pipefail
repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# shellcheck source=scripts/node-env.sh
source "$repo/scripts/node-env.sh"
page_node
if [[ "${1:-}" == --check ]]; then
  echo "Node $(node --version) ($(command -v node)), npm $(npm --version)"
  exit 0
fi

page="${QUORVANTA_PAGE_FOLDER:-$repo/desktop/page}"
# A command run from here that runs this script again already holds the lock.
if [[ -z "${QUORVANTA_PAGE_PACKAGES_HELD:-}" ]]; then
  lock_sha=$(sha256sum <"$page/package-lock.json")
  lock_sha=${lock_sha%% *}
  # Inside node_modules, so that an install cut short leaves no stamp.
  stamp="$page/node_modules/.installed-lock"
  exec 9>"$page/.packages.lock"
  flock -s 9
  if [[ "$(cat "$stamp" 2>/dev/null || true)" != "$lock_sha" ]]; then
    # Waits until no other command uses the packages; whoever got there first
    # may have installed them meanwhile.
    flock -x 9
    if [[ "$(cat "$stamp" 2>/dev/null || true)" != "$lock_sha" ]]; then
      echo "Installing the page's npm packages (npm ci)"
      (cd "$page" && npm ci --no-audit --no-fund --loglevel=error) 9>&-
      echo "$lock_sha" >"$stamp"
    fi
    flock -s 9
  fi
  export QUORVANTA_PAGE_PACKAGES_HELD=1
fi
(($#)) || exit 0
# Held by this script alone: whatever COMMAND leaves running does not keep it.
"$@" 9>&-
