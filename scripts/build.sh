#!/usr/bin/env bash
# Configures and builds one tree. Usage: build.sh [release|sanitize|fuzz] [TARGET...]
# With targets, builds only those and what they need, in the tree configured as
# always, so a later whole build finds them done.
set -euo pipefail
cd "$(dirname "$0")/.."
kind="${1:-release}"
targets=("${@:2}")
case "$kind" in
  # The test trees let the window's end-to-end run answer the file dialogs
  # (only when QUORVANTA_TEST_ANSWERS names a list; scripts/install.sh builds without).
  release)  dir=build/release;  extra=(-DCMAKE_BUILD_TYPE=Release -DQUORVANTA_TEST_SEAMS=ON) ;;
  # The sanitizer tree runs only the GoogleTest suites: no page, program or window test.
  sanitize) dir=build/sanitize; extra=(-DCMAKE_BUILD_TYPE=Release -DQUORVANTA_SANITIZE=ON -DQUORVANTA_BENCH=OFF
                                   -DQUORVANTA_TEST_SEAMS=ON -DQUORVANTA_PAGE=OFF) ;;
  fuzz)     dir=build/fuzz;     extra=(-DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER=clang++ -DQUORVANTA_FUZZ=ON
                                   -DQUORVANTA_BENCH=OFF -DQUORVANTA_DESKTOP=OFF
                                   # Longer fuzz runs: QUORVANTA_FUZZ_SECONDS=600 scripts/test.sh (every
                                   # target runs that long); unset, each target runs its own time.
                                   "-DQUORVANTA_FUZZ_SECONDS=${QUORVANTA_FUZZ_SECONDS:-}") ;;
  *) echo "unknown build kind: $kind" >&2; exit 2 ;;
esac
cmake -S . -B "$dir" -G Ninja "${extra[@]}" >/dev/null
if ((${#targets[@]})); then
  cmake --build "$dir" --target "${targets[@]}"
elif [[ "$kind" == fuzz ]]; then
  cmake --build "$dir" --target quorvanta_fuzzers
else
  cmake --build "$dir"
fi
