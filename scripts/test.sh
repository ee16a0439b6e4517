#!/usr/bin/env bash
# Sets everything up and runs every test: installs the packages, builds, and runs CTest inside
# the test desktop (an X server with a window manager, D-Bus and the accessibility bus).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/install-deps.sh"
"$top/scripts/build.sh"
build=${KORVAL_BUILD_DIR:-$top/build}
# Every test runs once: a test that fails, fails the run.
exec "$top/tests/support/test-desktop.sh" \
  ctest --test-dir "$build" --output-on-failure --no-tests=error -j "$(nproc)" "$@"
