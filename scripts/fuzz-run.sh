#!/usr/bin/env bash
# Runs one libFuzzer target for a while. Usage: fuzz-run.sh TARGET SEEDS SECONDS [FLAGS]
# New inputs go to a scratch corpus beside the target, so the committed seeds never change;
# a crash leaves its input there too (crash-*), and the run fails.
set -euo pipefail
target="$1" seeds="$2" seconds="$3" flags="${4:-}"
work="$(dirname "$target")/fuzz-work/$(basename "$target")"
mkdir -p "$work/corpus"
# libFuzzer takes the last of a flag given twice: the seconds asked come after
# FLAGS, so they are the seconds run.
# shellcheck disable=SC2086 # FLAGS is a list of libFuzzer options
exec "$target" -print_final_stats=1 -artifact_prefix="$work/" $flags -max_total_time="$seconds" \
  "$work/corpus" "$seeds"
