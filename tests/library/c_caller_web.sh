#!/bin/sh
# Runs the C caller with a search on the web road against the fake lookup service.
#   c_caller_web.sh FAKESERVICE FIXTURES CALLER SAMPLE-DATA-FOLDER
set -eu
work=$(mktemp -d)
"$1" --port 0 --fixtures "$2" --datakey KEY1 >"$work/address" 2>/dev/null &
fake=$!
trap 'kill $fake 2>/dev/null || true; rm -rf "$work"' EXIT
tries=0
while [ ! -s "$work/address" ]; do
    tries=$((tries + 1))
    if [ $tries -gt 200 ]; then
        echo "c_caller_web.sh: the fake service did not start" >&2
        exit 1
    fi
    sleep 0.05
done
"$3" "$4" "$(head -n 1 "$work/address")"
