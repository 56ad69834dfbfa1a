#!/usr/bin/env bash
# The window test under a virtual display (Xvfb) with its own session bus:
#  1. the test window's page checks the endpoints, a module worker's
#     synchronous requests and cross-origin isolation; the screen is checked
#     for the window; closing the window must leave no engine and none of
#     WebKit's sandbox records;
#  2. a second run stays open and is killed with SIGKILL: its engines must
#     end within a second, and the first run's stored setting must be there;
#  3. a third run on a 1024 x 680 screen must open at that size;
#  4. runs ended with SIGTERM, SIGINT and SIGHUP close as a closed window does:
#     exit status 0, no engine left, none of their sandbox records, and the
#     records of programs that no longer run gone at start (others' kept).
# Usage: window_test.sh TEST_PROGRAM WORK_FOLDER
set -euo pipefail
program=$1
work=$2

source "$(dirname "$0")/../virtual_display.sh"
rm -rf "$work"
private_profile "$work"

echo "== run 1: page checks, screenshot ($work/window.png), close"
"$program" --screenshot "$work/window.png" | tee "$work/run1.out"
stored=$(grep -o 'stored-now=[^ ]*' "$work/run1.out" | head -n1 | cut -d= -f2)
# WebKit's sandbox records of the web processes (`.flatpak/webkit-<pid>-<n>`
# under the runtime folder) must be gone with the closed window.
records=$(find "$XDG_RUNTIME_DIR/.flatpak" -mindepth 1 -maxdepth 1 -name 'webkit-*' 2>/dev/null || true)

echo "== run 2: killed with SIGKILL while its engines run"
# Made here: a background job opens its redirection only once it runs, so the
# first read below could otherwise come before the file exists.
: >"$work/run2.out"
"$program" --stay-open >"$work/run2.out" 2>&1 &
desktop=$!
engines=""
for _ in $(seq 1 2000); do
  engines=$(sed -n 's/^engines://p' "$work/run2.out")
  [[ -n "$engines" ]] && break
  sleep 0.05
done
cat "$work/run2.out"
if [[ -z "$engines" ]]; then
  kill -9 "$desktop" 2>/dev/null || true
  echo "FAIL: the second run never reported its engines"
  exit 1
fi
kill -9 "$desktop"
wait "$desktop" 2>/dev/null || true

# An engine has ended once it is gone or a zombie (reparented to a process
# that may not reap it).
ended() {
  local state
  state=$(awk '{print $3}' "/proc/$1/stat" 2>/dev/null || true)
  [[ -z "$state" || "$state" == Z ]]
}
status=0
for pid in $engines; do
  for _ in $(seq 1 20); do ended "$pid" && break; sleep 0.05; done
  if ended "$pid"; then
    echo "PASS engine $pid ended within a second of the desktop program's SIGKILL"
  else
    echo "FAIL engine $pid still runs a second after the desktop program's SIGKILL"
    kill -9 "$pid" 2>/dev/null || true
    status=1
  fi
done

if [[ -n "${WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS:-}" ]]; then
  echo "note: no sandbox here, so no sandbox records to check"
elif [[ -z "$records" ]]; then
  echo "PASS closing the window left none of WebKit's sandbox records"
else
  echo "FAIL closing the window left WebKit's sandbox records:" "${records//$'\n'/ }"
  status=1
fi

echo "== run 3: on a 1024 x 680 screen the window opens at the screen's size ($work/small.png)"
if xvfb-run -a -s "-screen 0 1024x680x24 -nolisten tcp" "$program" --screenshot "$work/small.png" >"$work/run3.out" 2>&1; then
  echo "PASS on a 1024 x 680 screen the window opens within it: $(grep '^screen ' "$work/run3.out")"
else
  cat "$work/run3.out"
  echo "FAIL on a 1024 x 680 screen: $(grep '^screen ' "$work/run3.out")"
  status=1
fi

echo "== run 4: ended by a signal, which closes the window"
flatpak="$XDG_RUNTIME_DIR/.flatpak"
# Records left by earlier programs: one that ended (a reaped child's pid), one
# that runs (this shell), and an ended one holding a file WebKit never writes.
sh -c 'exit 0' &
dead=$!
wait "$dead"
make_record() { mkdir -p "$flatpak/$1" && echo '{}' >"$flatpak/$1/bwrapinfo.json"; }
make_record "webkit-$dead-0"
make_record "webkit-$$-0"
make_record "webkit-$dead-1"
echo "not WebKit's" >"$flatpak/webkit-$dead-1/notes.txt"
for signal in TERM INT HUP; do
  out="$work/run4-$signal.out"
  : >"$out"
  # A background job starts with SIGINT ignored, and the program leaves an
  # ignored signal alone (as nohup asks): the test's signals start as they
  # would from a terminal.
  env --default-signal=TERM,INT,HUP "$program" --stay-open >"$out" 2>&1 &
  desktop=$!
  for _ in $(seq 1 2000); do
    grep -q '^engines:' "$out" && break
    sleep 0.05
  done
  kill "-$signal" "$desktop"
  rc=0
  wait "$desktop" || rc=$?
  left=$(find "$flatpak" -mindepth 1 -maxdepth 1 -name "webkit-$desktop-*" 2>/dev/null || true)
  if [[ "$rc" == 0 ]] && grep -q '^window test: passed' "$out" && [[ -z "$left" ]]; then
    echo "PASS SIG$signal closed the window: exit 0, its engines ended, none of its sandbox records left"
  else
    cat "$out"
    echo "FAIL SIG$signal: exit $rc; records left: ${left//$'\n'/ }"
    status=1
  fi
done
if [[ ! -e "$flatpak/webkit-$dead-0" && -d "$flatpak/webkit-$$-0" && -e "$flatpak/webkit-$dead-1/notes.txt" ]]; then
  echo "PASS a start removed the record of a program that ended, and kept a running one's and an unknown file"
else
  echo "FAIL records at start: $(ls "$flatpak" | tr '\n' ' ')"
  status=1
fi
rm -rf "$flatpak/webkit-$$-0" "$flatpak/webkit-$dead-1"

before=$(grep -o 'stored-before=[^ ]*' "$work/run2.out" | head -n1 | cut -d= -f2)
if [[ -n "$stored" && "$before" == "$stored" ]]; then
  echo "PASS local storage kept the first run's value across a restart"
else
  echo "FAIL local storage: the first run stored '$stored', the second found '$before'"
  status=1
fi
exit $status
