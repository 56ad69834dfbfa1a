#!/usr/bin/env bash
# The newcomer's scripts against stand-ins: run.sh says at once that there is no
# display, before it installs or builds anything, and with a display builds only
# the program and its engine; install.sh refuses a program built with the test
# seams and installs a clean one. The real scripts run in a copy of the repo
# whose setup.sh, build.sh and built programs only write down that they ran.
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
cp "$repo/scripts/run.sh" "$repo/scripts/install.sh" "$fake/scripts/"
cp "$repo/desktop/config.h" "$fake/desktop/"
# shellcheck disable=SC2016 # the stand-ins expand their own arguments when they run
for name in setup build; do
  printf '#!/bin/sh\necho "%s${*:+ $*}" >>"%s"\n' "$name" "$log" >"$fake/scripts/$name.sh"
done
# shellcheck disable=SC2016
printf '#!/bin/sh\necho "program${*:+ $*}" >>"%s"\n' "$log" >"$fake/build/release/desktop/quorvanta"
chmod +x "$fake"/scripts/*.sh "$fake/build/release/desktop/quorvanta"

# run.sh: DISPLAY, WAYLAND_DISPLAY, and what ran, in that order.
while IFS='|' read -r x11 wayland want_rc want_log; do
  : >"$log"
  rc=0
  out=$(env -u DISPLAY -u WAYLAND_DISPLAY ${x11:+DISPLAY=$x11} ${wayland:+WAYLAND_DISPLAY=$wayland} \
    "$fake/scripts/run.sh" 2>&1) || rc=$?
  got=$(paste -sd ';' "$log")
  case_name="run.sh with DISPLAY='$x11' WAYLAND_DISPLAY='$wayland'"
  if [[ "$rc" == "$want_rc" && "$got" == "$want_log" ]]; then pass "$case_name"
  else fail "$case_name: exit $rc (want $want_rc), ran '$got' (want '$want_log'), said: $out"; fi
  if [[ "$want_rc" != 0 && "$out" != *"There is no display"* ]]; then fail "$case_name did not say why: $out"; fi
done <<'CASES'
||1|
:99||0|setup;build release quorvanta quorvanta-engine;program
|wayland-0|0|setup;build release quorvanta quorvanta-engine;program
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
exit $status
