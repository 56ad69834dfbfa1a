#!/usr/bin/env bash
# Configures and builds one tree. Usage: build.sh [release|sanitize]
set -euo pipefail
cd "$(dirname "$0")/.."
kind="${1:-release}"
case "$kind" in
  release)  dir=build/release;  extra=(-DCMAKE_BUILD_TYPE=Release) ;;
  sanitize) dir=build/sanitize; extra=(-DCMAKE_BUILD_TYPE=Release -DQUORVANTA_SANITIZE=ON -DQUORVANTA_BENCH=OFF) ;;
  *) echo "unknown build kind: $kind" >&2; exit 2 ;;
esac
cmake -S . -B "$dir" -G Ninja "${extra[@]}" >/dev/null
cmake --build "$dir"
