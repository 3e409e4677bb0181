#!/usr/bin/env bash
# Runs a command on a desktop of its own: a fresh Xvfb on a free display,
# openbox as its window manager, and a private session bus; all of them end
# with the command.
#
#   tests/desktop/qt/on_desktop.sh COMMAND [ARGUMENT...]
set -euo pipefail
work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2> /dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2> /dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

# Xvfb picks a free display number itself and writes it once it is ready.
exec 3> "$work/display"
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp -noreset > "$work/xvfb.log" 2>&1 &
pids+=($!)
exec 3>&-
for _ in $(seq 200); do [[ -s $work/display ]] && break; sleep 0.05; done
[[ -s $work/display ]] || { cat "$work/xvfb.log" >&2; echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=:$(head -n 1 "$work/display")

openbox --sm-disable > "$work/openbox.log" 2>&1 &
pids+=($!)
# A window manager announces itself on the root window once it runs.
for _ in $(seq 200); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2> /dev/null | grep -q 'window id' && break
  sleep 0.05
done
xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id' || { cat "$work/openbox.log" >&2; exit 1; }

export QT_QPA_PLATFORM=xcb
export XDG_RUNTIME_DIR=$work
unset DBUS_SESSION_BUS_ADDRESS
# A crash fails with the signal's name, not only a number.
status=0
dbus-run-session -- "$@" || status=$?
if ((status > 128)); then
  echo "$(basename "$1") was killed by SIG$(kill -l $((status - 128)))" >&2
fi
exit "$status"
