#!/usr/bin/env bash
# Builds the whole tree into build/ (or the folder in KORVAL_BUILD_DIR).
# KORVAL_SANITIZE=1 builds with AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${KORVAL_BUILD_DIR:-$top/build}
args=(-G Ninja -DKORVAL_WERROR="${KORVAL_WERROR:-ON}")
if [ "${KORVAL_SANITIZE:-0}" = 1 ]; then
  args+=(-DKORVAL_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug -DKORVAL_BUILD_BENCH=OFF)
fi
cmake -S "$top" -B "$build" "${args[@]}" >/dev/null
cmake --build "$build" -j "$(nproc)"
