#!/usr/bin/env bash
# The newcomer's scripts against stand-ins: run.sh says at once that there is no
# display, and names a display that does not answer, before it builds anything;
# with one that answers it builds only the program and its engine; install.sh
# refuses a program built with the test seams, installs a clean one, and reads
# a relative build folder from where it was asked; the page's tools run on a
# Node they accept (the system's, else the one in build/tools/node); the page's
# packages are installed once per lock, never while a command uses them. The
# real scripts run in a copy of the repo whose setup.sh, build.sh, built
# programs, Node and npm only write down that they ran.
set -euo pipefail
repo="$(cd "$(dirname "$0")/../.." && pwd)"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
pass() { echo "PASS $*"; }
fail() { echo "FAIL $*"; status=1; }

fake="$work/repo"
log="$work/log"
mkdir -p "$fake/scripts" "$fake/desktop" "$fake/build/release/desktop"
cp "$repo/scripts/run.sh" "$repo/scripts/install.sh" "$repo/scripts/node-env.sh" "$repo/scripts/page-packages.sh" \
  "$fake/scripts/"
cp "$repo/desktop/config.h" "$fake/desktop/"
# shellcheck disable=SC2016 # the stand-ins expand their own arguments when they run
for name in setup build; do
  printf '#!/bin/sh\necho "%s${*:+ $*}" >>"%s"\n' "$name" "$log" >"$fake/scripts/$name.sh"
done
# shellcheck disable=SC2016
printf '#!/bin/sh\necho "program${*:+ $*}" >>"%s"\n' "$log" >"$fake/build/release/desktop/quorvanta"
chmod +x "$fake"/scripts/*.sh "$fake/build/release/desktop/quorvanta"

# run.sh: DISPLAY, WAYLAND_DISPLAY, what ran, and what it said, in that order.
# X display :99 answers (a stand-in xdpyinfo says so), and so does the Wayland
# display whose socket is in the runtime folder; :55 and wayland-9 do not.
tools="$work/tools"
runtime="$work/runtime"
mkdir -p "$tools" "$runtime"
printf '#!/bin/sh\n[ "$DISPLAY" = ":99" ]\n' >"$tools/xdpyinfo"
chmod +x "$tools/xdpyinfo"
python3 -c 'import socket, sys; socket.socket(socket.AF_UNIX).bind(sys.argv[1])' "$runtime/wayland-0"
while IFS='|' read -r x11 wayland want_rc want_log want_said; do
  : >"$log"
  rc=0
  out=$(env -u DISPLAY -u WAYLAND_DISPLAY ${x11:+DISPLAY=$x11} ${wayland:+WAYLAND_DISPLAY=$wayland} \
    XDG_RUNTIME_DIR="$runtime" PATH="$tools:$PATH" "$fake/scripts/run.sh" 2>&1) || rc=$?
  got=$(paste -sd ';' "$log")
  case_name="run.sh with DISPLAY='$x11' WAYLAND_DISPLAY='$wayland'"
  if [[ "$rc" == "$want_rc" && "$got" == "$want_log" && "$out" == *"$want_said"* ]]; then pass "$case_name"
  else fail "$case_name: exit $rc (want $want_rc), ran '$got' (want '$want_log'), said: $out (want: $want_said)"; fi
done <<'CASES'
||1||There is no display
:99||0|setup;build release quorvanta quorvanta-engine;program|
|wayland-0|0|setup;build release quorvanta quorvanta-engine;program|
:55||1||the X display ":55" (DISPLAY) does not answer
|wayland-9|1||the Wayland display "wayland-9" (WAYLAND_DISPLAY) does not answer
:55|wayland-9|1||neither the X display ":55" (DISPLAY) nor the Wayland display "wayland-9"
:55|wayland-0|0|setup;build release quorvanta quorvanta-engine;program|
CASES

# install.sh BUILD_DIR: a program holding the seams' variable name is refused
# and nothing is installed; a clean one is installed and launched from ~/.local/bin.
tree="$work/tree"
mkdir -p "$tree/desktop" "$tree/engine/host"
printf '#!/bin/sh\necho engine\n' >"$tree/engine/host/quorvanta-engine"
chmod +x "$tree/engine/host/quorvanta-engine"
for kind in seams clean; do
  home="$work/home-$kind"
  mkdir -p "$home"
  if [[ "$kind" == seams ]]; then
    printf '#!/bin/sh\n# getenv("QUORVANTA_TEST_ANSWERS")\necho program\n' >"$tree/desktop/quorvanta"
  else
    printf '#!/bin/sh\necho program\n' >"$tree/desktop/quorvanta"
  fi
  chmod +x "$tree/desktop/quorvanta"
  rc=0
  out=$(HOME="$home" "$fake/scripts/install.sh" "$tree" 2>&1) || rc=$?
  if [[ "$kind" == seams ]]; then
    if [[ "$rc" != 0 && "$out" == *"test seams"* && -z "$(find "$home" -mindepth 1 -print -quit)" ]]; then
      pass "install.sh refuses a program built with the test seams and installs nothing"
    else
      fail "install.sh with the test seams: exit $rc, said: $out; left: $(find "$home" -mindepth 1)"
    fi
  else
    if [[ "$rc" == 0 && "$(HOME="$home" "$home/.local/bin/quorvanta")" == program ]] &&
       cmp -s "$tree/engine/host/quorvanta-engine" "$home/.local/lib/quorvanta/current/quorvanta-engine"; then
      pass "install.sh installs a clean tree's program and engine"
    else
      fail "install.sh with a clean tree: exit $rc, said: $out"
    fi
  fi
done
# install.sh with a relative BUILD_DIR, asked from several folders: the tree
# it names from there is installed.
while IFS='|' read -r from arg; do
  home="$work/home-relative"
  rm -rf "$home"
  mkdir -p "$home"
  rc=0
  out=$(cd "$work/$from" && HOME="$home" "$fake/scripts/install.sh" "$arg" 2>&1) || rc=$?
  if [[ "$rc" == 0 ]] && cmp -s "$tree/engine/host/quorvanta-engine" "$home/.local/lib/quorvanta/current/quorvanta-engine"; then
    pass "install.sh '$arg' asked from $from installs that tree"
  else
    fail "install.sh '$arg' asked from $from: exit $rc, said: $out"
  fi
done <<'CASES'
.|tree
tree|.
tree/desktop|..
repo/scripts|../../tree
CASES

# The Node the page's tools run on: the system's (first on PATH) when they
# accept it, else the one in build/tools/node, else a sentence saying so.
# PATH holds only the stand-ins and the few system tools the scripts use.
sysbin="$work/sysbin"
mkdir -p "$sysbin"
for tool in bash sh env cat dirname sha256sum flock mkdir rm touch sleep ls grep; do
  ln -s "$(command -v "$tool")" "$sysbin/$tool"
done
# A stand-in Node that says its version; a stand-in npm that says it ran.
fake_node() {  # FOLDER VERSION
  mkdir -p "$1"
  printf '#!/bin/sh\n[ "$1" = --version ] && echo %s\n' "$2" >"$1/node"
  printf '#!/bin/sh\necho "npm $*" >>"%s"\n[ "$1" = --version ] && echo 10.9.4\nexit 0\n' "$log" >"$1/npm"
  chmod +x "$1/node" "$1/npm"
}
while IFS='|' read -r system tools_version want; do
  rm -rf "$work/system" "$fake/build/tools"
  [[ -n "$system" ]] && fake_node "$work/system" "$system"
  [[ -n "$tools_version" ]] && fake_node "$fake/build/tools/node/bin" "$tools_version"
  rc=0
  out=$(PATH="$work/system:$sysbin" "$fake/scripts/page-packages.sh" --check 2>&1) || rc=$?
  case "$want" in
    system) ok=$([[ "$rc" == 0 && "$out" == *"Node $system ($work/system/node)"* ]] && echo 1) ;;
    tools) ok=$([[ "$rc" == 0 && "$out" == *"Node $tools_version ($fake/build/tools/node/bin/node)"* ]] && echo 1) ;;
    none) ok=$([[ "$rc" != 0 && "$out" == *"need Node 20.19 or later"*"run scripts/setup.sh"* ]] && echo 1) ;;
  esac
  case_name="system Node '${system:-none}', tools' '${tools_version:-none}': the page's tools run on the $want one"
  [[ "$want" == none ]] && case_name="system Node '${system:-none}', tools' '${tools_version:-none}': no Node, said why"
  if [[ -n "${ok:-}" ]]; then pass "$case_name"; else fail "$case_name: exit $rc, said: $out"; fi
done <<'CASES'
v18.20.4|v22.24.0|tools
|v22.24.0|tools
v20.18.3|v22.24.0|tools
v21.7.3|v22.24.0|tools
v22.11.0|v22.24.0|tools
v20.19.0|v22.24.0|system
v20.20.2|v22.24.0|system
v22.12.0|v22.24.0|system
v24.1.0||system
v18.20.4||none
v18.20.4|v18.20.4|none
||none
CASES

# The page's packages: installed once per lock whichever tree asks, again
# when the lock changes, and never while another command uses them.
rm -rf "$work/system" "$fake/build/tools"
fake_node "$work/system" v22.24.0
page="$fake/desktop/page"
mkdir -p "$page"
echo '{"lockfileVersion": 3}' >"$page/package-lock.json"
# npm ci empties node_modules and fills it again, slowly; it notes whether a
# command was using the packages meanwhile.
cat >"$work/system/npm" <<NPM
#!/bin/sh
echo "npm \$*" >>"$log"
[ "\$1" = --version ] && { echo 10.9.4; exit 0; }
[ "\$1" = ci ] || exit 0
ls "$work/users" | grep -q . && echo "npm ci while in use" >>"$log"
rm -rf node_modules
sleep 0.3
mkdir -p node_modules/.bin && touch node_modules/.bin/vite
NPM
chmod +x "$work/system/npm"
mkdir -p "$work/users"
# A command that uses the packages: it is in use from start to end, and fails
# when they are missing.
use_packages() {  # NAME [HOLD_UNTIL_FILE]
  QUORVANTA_PAGE_FOLDER="$page" PATH="$work/system:$sysbin" "$fake/scripts/page-packages.sh" \
    sh -c 'touch "$0/$1"; [ -z "$2" ] || until [ -e "$2" ]; do sleep 0.05; done
           [ -e node_modules/.bin/vite ] || [ -e "$3/node_modules/.bin/vite" ]; ok=$?; rm "$0/$1"; exit $ok' \
    "$work/users" "$1" "${2:-}" "$page"
}
ci_count() { grep -c '^npm ci' "$log" || true; }
: >"$log"
use_packages first && use_packages second
if [[ "$(ci_count)" == 1 ]]; then pass "the page's packages are installed once for two uses of one lock"
else fail "two uses of one lock ran npm ci $(ci_count) times"; fi
# Four trees at once after the lock changed: one install, and no use meets it.
echo '{"lockfileVersion": 3, "changed": true}' >"$page/package-lock.json"
: >"$log"
pids=()
for tree in release sanitize install other; do use_packages "$tree" & pids+=($!); done
uses_ok=1
for pid in "${pids[@]}"; do wait "$pid" || uses_ok=0; done
if [[ "$(ci_count)" == 1 && "$uses_ok" == 1 ]]; then pass "four trees at once after the lock changed: one npm ci, every use found the packages"
else fail "four trees at once: npm ci ran $(ci_count) times, uses ok: $uses_ok; $(paste -sd ';' "$log")"; fi
# A long use (a window run) holds the packages while the lock changes and
# another tree asks for them: that install waits until the use ends.
echo '{"lockfileVersion": 3, "changed": 2}' >"$page/package-lock.json"
use_packages window "$work/window-may-end" &
window=$!
until [[ -e "$work/users/window" ]]; do sleep 0.05; done
: >"$log"
echo '{"lockfileVersion": 3, "changed": 3}' >"$page/package-lock.json"
use_packages later &
later=$!
sleep 1
touch "$work/window-may-end"
window_rc=0 later_rc=0
wait "$window" || window_rc=$?
wait "$later" || later_rc=$?
if [[ "$window_rc" == 0 && "$later_rc" == 0 && "$(ci_count)" == 1 ]] && ! grep -q 'while in use' "$log"; then
  pass "an install for a changed lock waits for the use that holds the packages"
else
  fail "install beside a use: window exit $window_rc, later exit $later_rc; $(paste -sd ';' "$log")"
fi
exit $status
