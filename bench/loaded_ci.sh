#!/usr/bin/env bash
# Runs the whole test command from a fresh clone of HEAD beside a CPU load of
# three busy workers a core, as a busy CI machine would see it, and prints the
# run's time, its result and the load it saw.
#
# Usage: bench/loaded_ci.sh [RUNS] [WORKERS]
#   RUNS     how many runs one after another (default 1); stops at the first failure
#   WORKERS  busy workers beside each run (default 3 x nproc)
# Each run's log: /tmp/quorvanta-loaded-ci.N.log (the clone is removed after a green run).
set -euo pipefail
cd "$(dirname "$0")/.."
runs="${1:-1}"
workers="${2:-$((3 * $(nproc)))}"

if ! command -v stress-ng >/dev/null; then
  SUDO=""
  [[ $(id -u) -ne 0 ]] && SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends stress-ng
fi

rev=$(git rev-parse --short HEAD)
for ((i = 1; i <= runs; i++)); do
  clone=$(mktemp -d /tmp/quorvanta-loaded-ci.XXXXXX)
  git clone -q . "$clone"
  log="/tmp/quorvanta-loaded-ci.$i.log"
  stress-ng --cpu "$workers" --timeout 7200s --quiet &
  stress_pid=$!
  # Sample the one-minute load every 30 s while the run goes on.
  (while sleep 30; do cut -d' ' -f1 /proc/loadavg; done) >"$log.load" &
  sampler_pid=$!
  start=$(date +%s)
  rc=0
  (cd "$clone" && CI=true bash .ci/run) >"$log" 2>&1 </dev/null || rc=$?
  end=$(date +%s)
  kill "$stress_pid" "$sampler_pid" 2>/dev/null || true
  wait "$stress_pid" "$sampler_pid" 2>/dev/null || true
  load=$(sort -n "$log.load" | awk '{a[NR]=$1} END {if (NR) printf "%s-%s (median %s)", a[1], a[NR], a[int((NR+1)/2)]}')
  echo "run $i of $rev: exit $rc after $((end - start)) s beside $workers workers on $(nproc) cores; load $load; log $log"
  if ((rc != 0)); then
    echo "the clone stays in $clone" >&2
    exit "$rc"
  fi
  rm -rf "$clone"
done
