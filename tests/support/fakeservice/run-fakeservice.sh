#!/bin/sh
# Starts the fake lookup service by hand, so the main program can run in service mode against
# it. Point the program at the address it prints with the machine registry values
# SOFTWARE\Adrello\AdminServerURL (and AdminServerURLSecure) before starting it.
#
#   tests/support/fakeservice/run-fakeservice.sh [BUILD_DIR] [PORT]
#
# A demonstration account 1234 with the password "secret1" is known to it.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../../../build}
port=${2:-8765}
program=$(find "$build" -type f -name korval-fakeservice -perm -u+x | head -n 1)
if [ -z "$program" ]; then
    echo "run-fakeservice.sh: korval-fakeservice not found under $build; build it first" >&2
    exit 1
fi
exec "$program" --port "$port" --fixtures "$here/fixtures" --account 1234:secret1
