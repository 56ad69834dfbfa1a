#!/usr/bin/env bash
# Installs everything the project builds and tests with, from Debian's packages.
# Idempotent: packages already present are left alone, so a second run is quick.
set -euo pipefail

PACKAGES=(
  cmake ninja-build g++ pkg-config
  libtbb-dev            # work-stealing thread pool of the solvers
  libgtest-dev libgmock-dev
  libbenchmark-dev      # bench/ targets
  libgtk-3-dev          # the desktop program's window
  libwebkit2gtk-4.1-dev # the web view that shows the page
  libepoxy-dev          # asks the display which OpenGL it offers, to choose how the web view draws
  libbrotli-dev         # page files are stored Brotli-compressed in the desktop program
  xvfb xauth            # a virtual display for the window test (xvfb-run)
  x11-utils             # xdpyinfo: scripts/run.sh asks the display whether it answers
  libgl1-mesa-dri       # software rendering for the web view on that display
  dbus                  # a session bus for the web view under test (dbus-run-session)
  clang libclang-rt-14-dev  # libFuzzer targets of the readers of outside bytes
  webkit2gtk-driver     # WebKitWebDriver: end-to-end tests drive the real window
  xclip                 # end-to-end tests read back what the page put on the X clipboard
  nodejs                # the page's tools run on it where it is 20.19 or later; else see below
  libglib2.0-dev        # GUri, UTF-8 checks and the main-loop hand-off of the host services
  libjson-glib-dev      # the update service's release description
  libcurl4-openssl-dev  # the update service's HTTPS downloads (system CAs)
  libsodium-dev         # minisign signatures of update packages (Ed25519, BLAKE2b)
  libarchive-dev        # unpacking update packages (.tar.gz)
  zlib1g-dev            # tests only: the oracle our own DEFLATE decoder is compared with
  openssl minisign python3  # update tests: a loopback HTTPS server with keys made at test time
)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if ((${#missing[@]})); then
  SUDO=""
  [[ $(id -u) -ne 0 ]] && SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The page's tools (Vite, Vitest) need Node 20.19 or later (22.12 or later in
# 22). Where the system's is older (Debian 12's is 18), Debian's npm installs
# the Node that the npm registry ships as a package, with its own npm, into
# build/tools/node (scripts/node/: pinned, checked against the lock's hashes);
# every script and the build use it from there (scripts/node-env.sh).
cd "$(dirname "$0")/.."
source scripts/node-env.sh
if ! page_node_system; then
  tools="$page_node_tools"
  lock_sha=$(cat scripts/node/package.json scripts/node/package-lock.json | sha256sum)
  lock_sha=${lock_sha%% *}
  if [[ "$(cat "$tools/.installed" 2>/dev/null || true)" != "$lock_sha" ]] || ! page_node_accepts "$tools/bin/node"; then
    if ! command -v npm >/dev/null; then
      SUDO=""
      [[ $(id -u) -ne 0 ]] && SUDO="sudo"
      export DEBIAN_FRONTEND=noninteractive
      $SUDO apt-get update -qq
      $SUDO apt-get install -y -qq --no-install-recommends npm
    fi
    echo "Installing Node for the page's tools into $tools (the system's is $(node --version 2>/dev/null || echo none))"
    rm -rf "$tools"
    mkdir -p "$tools/bin"
    cp scripts/node/package.json scripts/node/package-lock.json "$tools/"
    (cd "$tools" && npm ci --no-audit --no-fund --loglevel=error)
    arch=$(uname -m)
    case "$arch" in x86_64) arch=x64 ;; aarch64) arch=arm64 ;; esac
    ln -s "../node_modules/node-linux-$arch/bin/node" "$tools/bin/node"
    # npm and npx run on the Node beside them, and so does every script they
    # start (their `#!/usr/bin/env node` finds it first on PATH).
    for tool in npm npx; do
      printf '#!/bin/sh\nbin=$(dirname "$(readlink -f "$0")")\nPATH="$bin:$PATH" exec "$bin/node" "$bin/../node_modules/npm/bin/%s-cli.js" "$@"\n' \
        "$tool" >"$tools/bin/$tool"
      chmod +x "$tools/bin/$tool"
    done
    echo "$lock_sha" >"$tools/.installed"
  fi
fi
page_node
