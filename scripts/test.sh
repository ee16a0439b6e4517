#!/usr/bin/env bash
# Sets everything up and runs every test: installs the packages, builds, and runs CTest inside
# the test desktop (an X server with a window manager, D-Bus and the accessibility bus).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/install-deps.sh"
"$top/scripts/build.sh"
build=${KORVAL_BUILD_DIR:-$top/build}
# The desktop tests drive real programs on a loaded machine: one that fails is run once more,
# and a fault in the system fails both runs.
exec "$top/tests/support/test-desktop.sh" \
  ctest --test-dir "$build" --output-on-failure --no-tests=error -j "$(nproc)" \
  --repeat until-pass:2 "$@"
