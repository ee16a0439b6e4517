#!/usr/bin/env bash
# Installs every Debian package that the build, the tests and the program need.
# Safe to run again: packages already present are left as they are.
set -euo pipefail

PACKAGES=(
  # build
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools libqt6opengl6-dev
  libx11-dev libxtst-dev libxi-dev libxkbcommon-dev
  libatspi2.0-dev libglib2.0-dev
  libsqlite3-dev libzip-dev libcurl4-openssl-dev libssl-dev
  # tests and benchmarks
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  xvfb openbox xterm lxterminal dbus dbus-x11 at-spi2-core
  xdotool x11-utils x11-xkb-utils x11-xserver-utils xauth
  sqlite3 chromium firefox-esr pterm zenity
  python3 python3-gi gir1.2-gtk-3.0 gir1.2-atspi-2.0 libgtk-3-0 libgtk-3-dev
  fonts-dejavu-core
  # running the program
  xdg-utils
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ "${#missing[@]}" -eq 0 ]; then
  echo "install-deps: all packages present"
  exit 0
fi

if [ "$(id -u)" -ne 0 ]; then
  echo "install-deps: these packages are missing: ${missing[*]}" >&2
  echo "install-deps: run this once as root:" >&2
  echo "  sudo $(readlink -f "$0")" >&2
  exit 1
fi

export DEBIAN_FRONTEND=noninteractive
apt-get update -q
apt-get install -y -q --no-install-recommends "${missing[@]}"
echo "install-deps: installed ${#missing[@]} packages"
