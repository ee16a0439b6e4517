#!/usr/bin/env bash
# Runs a command inside a test desktop: Xvfb on a free display, a session D-Bus, the
# accessibility bus switched on, and openbox as the window manager. Everything started here is
# stopped when the command ends, also when it crashes or is interrupted.
#   tests/support/test-desktop.sh COMMAND [ARG...]
set -uo pipefail

pids=()
command_pid=""
workdir=$(mktemp -d /tmp/korval-desktop.XXXXXX)
cleanup() {
  [ -n "$command_pid" ] && kill "$command_pid" 2>/dev/null
  for ((i=${#pids[@]}-1; i>=0; i--)); do kill "${pids[i]}" 2>/dev/null; done
  [ -n "${DBUS_SESSION_BUS_PID:-}" ] && kill "$DBUS_SESSION_BUS_PID" 2>/dev/null
  sleep 0.2
  [ -n "$command_pid" ] && kill -9 "$command_pid" 2>/dev/null
  for ((i=${#pids[@]}-1; i>=0; i--)); do kill -9 "${pids[i]}" 2>/dev/null; done
  [ -n "${DBUS_SESSION_BUS_PID:-}" ] && kill -9 "$DBUS_SESSION_BUS_PID" 2>/dev/null
  rm -rf "$workdir"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

fail() { echo "test-desktop: $*" >&2; exit 1; }

# Xvfb picks a free display itself and writes its number once it accepts connections, so
# desktops started side by side never race for one display.
exec 3>"$workdir/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset >"$workdir/xvfb.log" 2>&1 &
pids+=($!)
exec 3>&-
display=""
for _ in $(seq 1 200); do
  display=$(tr -dc '0-9' <"$workdir/display")
  [ -n "$display" ] && break
  kill -0 "${pids[0]}" 2>/dev/null || break
  sleep 0.05
done
[ -n "$display" ] || { cat "$workdir/xvfb.log" >&2; fail "Xvfb did not start"; }
export DISPLAY=":$display"
unset WAYLAND_DISPLAY
export XDG_RUNTIME_DIR="$workdir/runtime"
mkdir -m 0700 -p "$XDG_RUNTIME_DIR"

eval "$(dbus-launch --sh-syntax)"
export DBUS_SESSION_BUS_ADDRESS DBUS_SESSION_BUS_PID

launcher=/usr/libexec/at-spi-bus-launcher
[ -x "$launcher" ] || launcher=/usr/lib/at-spi2-core/at-spi-bus-launcher
if [ -x "$launcher" ]; then
  "$launcher" --launch-immediately >"$workdir/atspi.log" 2>&1 &
  pids+=($!)
  for _ in $(seq 1 50); do
    if dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus \
         org.a11y.Bus.GetAddress >/dev/null 2>&1; then break; fi
    sleep 0.1
  done
  dbus-send --session --type=method_call --dest=org.a11y.Bus /org/a11y/bus \
    org.freedesktop.DBus.Properties.Set string:org.a11y.Status string:IsEnabled \
    variant:boolean:true >/dev/null 2>&1 || true
fi
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
export GTK_MODULES=gail:atk-bridge
export NO_AT_BRIDGE=0

# openbox with its usual configuration, less the Print key it binds to a screenshot program:
# tests type every named key, and a window manager that takes Print for itself would open a
# window of its own over the program under test.
rc="$workdir/openbox-rc.xml"
sed '/<keybind key="Print">/,/<\/keybind>/d' /etc/xdg/openbox/rc.xml >"$rc" 2>/dev/null \
  || cp /etc/xdg/openbox/rc.xml "$rc" 2>/dev/null
openbox_args=(--sm-disable)
[ -s "$rc" ] && openbox_args+=(--config-file "$rc")
openbox "${openbox_args[@]}" >"$workdir/openbox.log" 2>&1 &
pids+=($!)
wm_ready=""
for _ in $(seq 1 200); do
  if xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; then wm_ready=1; break; fi
  sleep 0.05
done
[ -n "$wm_ready" ] || { cat "$workdir/openbox.log" >&2; fail "openbox did not start"; }

# The command runs in the background (with this script's standard input) so that a signal to
# this script stops the desktop at once instead of after the command.
"$@" <&0 &
command_pid=$!
wait "$command_pid"
rc=$?
command_pid=""
exit "$rc"
