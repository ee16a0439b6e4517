#!/usr/bin/env bash
# Sets everything up and starts the main program on its embedded default.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/install-deps.sh"
"$top/scripts/build.sh"
build=${KORVAL_BUILD_DIR:-$top/build}
if [ -z "${DISPLAY:-}" ]; then
  echo "run: the address lookup needs an X display (DISPLAY is not set)." >&2
  echo "run: start it from a desktop session on X11, or under Xvfb for a try-out." >&2
  exit 1
fi
exec "$build/bin/KORVAL_V020702" "$@"
