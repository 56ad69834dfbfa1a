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
  libgl1-mesa-dri       # software rendering for the web view on that display
  dbus                  # a session bus for the web view under test (dbus-run-session)
  clang libclang-rt-14-dev  # libFuzzer targets of the readers of outside bytes
  webkit2gtk-driver     # WebKitWebDriver: end-to-end tests drive the real window
  xclip                 # end-to-end tests read back what the page put on the X clipboard
  nodejs                # builds and tests the page (Node 20.19 or later with its own npm)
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

# The page's tools (Vite, Vitest) need Node 20.19 or later and the npm that
# comes with it; Debian's separate `npm` package is too old for them.
node_ok=$(node -e 'const [a, b] = process.versions.node.split(".").map(Number); console.log(a > 20 || (a === 20 && b >= 19) ? 1 : 0)' 2>/dev/null || echo 0)
if [[ "$node_ok" != 1 ]]; then
  echo "The page needs Node 20.19 or later; found $(node --version 2>/dev/null || echo none)." >&2
  exit 1
fi
if ! command -v npm >/dev/null; then
  echo "The page needs npm (the one that comes with Node 20.19 or later)." >&2
  exit 1
fi
