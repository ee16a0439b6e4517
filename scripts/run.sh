#!/usr/bin/env bash
# Sets everything up and starts the main program on its embedded default: installs the
# packages, builds, lays down a local-mode installation on the bundled sample data for the
# current user (in $KORVAL_INSTALL_DIR, default ~/.local/share/korval/install) and starts the
# program there. Super+S in any application then calls the lookup window up.
# Run as root, the installation's settings go to the machine-wide registry store
# (/var/lib/adrello/registry) for every user, also with KORVAL_INSTALL_DIR set; a try-out names
# a store of its own with KORVAL_MACHINE_REGISTRY.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/install-deps.sh"
"$top/scripts/build.sh"
build=${KORVAL_BUILD_DIR:-$top/build}
install_dir=${KORVAL_INSTALL_DIR:-${XDG_DATA_HOME:-$HOME/.local/share}/korval/install}
"$top/tools/clientinstall/lay-installation.sh" "$build" "$install_dir"
if [ "$(id -u)" = 0 ] && [ -z "${KORVAL_MACHINE_REGISTRY:-}" ]; then
  echo "run: as root the settings were written to the machine-wide store /var/lib/adrello/registry (set KORVAL_MACHINE_REGISTRY for a try-out that leaves it alone)."
fi
if [ -z "${DISPLAY:-}" ]; then
  echo "run: the address lookup needs an X display (DISPLAY is not set)." >&2
  echo "run: start it from a desktop session on X11 (or XWayland), or under Xvfb for a try-out." >&2
  echo "run: the installation is ready in $install_dir." >&2
  exit 1
fi
echo "run: starting the address lookup from $install_dir (local mode, sample data)."
echo "run: press Super+S in any application to call the lookup window up; try postcode ZZ99 or KV1 2AB."
exec "$install_dir/KORVAL_V020702" "$@"
