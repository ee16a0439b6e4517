#!/usr/bin/env bash
# Renders every form and dialog of the main program and the address lookup library to PNG
# files, for a person to look at: the lookup window after its first call-up, with service and
# local lists, the record boxes after a long record, the street panel with its data (service
# and local street data) and the advanced-search panel (first opening, criteria, results,
# second opening), the About box, the settings password, each tab of the definitions editor
# and its copy frame, the hot-key, copy and notice windows, the account dialogs, the library's
# find-an-address dialog (plain, advanced, and advanced with results) and update choice, and
# the local data manager.
#
#   scripts/screenshots.sh [FOLDER]     (default: build/screenshots)
#
# It builds first, then walks the forms on Qt's offscreen platform with the default font and a
# 1280x800 screen, in an installation of its own in a temporary folder (local mode on the
# sample data, then service mode against the fake lookup service on 127.0.0.1): nothing of the
# user's settings is read or changed. QT_SCALE_FACTOR=1.25 (or 1.5) scripts/screenshots.sh
# renders them at that scale. Each file is listed; a form that does not read whole (the layout
# test's checks: room for every text, words kept whole, the screen, a size kept from state to
# state) is marked with its problems.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${KORVAL_BUILD_DIR:-$top/build}
folder=${1:-$build/screenshots}
KORVAL_BUILD_DIR="$build" "$top/scripts/build.sh"
mkdir -p "$folder"
QT_QPA_PLATFORM=offscreen DISPLAY= WAYLAND_DISPLAY= "$build/bin/tests/korval-formshots" "$folder" 2> >(grep -v "This plugin does not support" >&2)
