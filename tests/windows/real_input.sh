#!/usr/bin/env bash
# quorvel.exe driven once through each window as a person would, under
# wine on an X display with openbox: the splash clicked away, Alt+S on the
# choice, a path typed into the split window and Enter, the message
# dismissed; then the template given on the command line, Alt+G in the
# glue window and the glued file compared. Each window is checked by its
# title and size (its client area in twips at 96 dpi) and shot for a
# person to look at (in SHOTS).
# Usage: real_input.sh QUORVEL_EXE SHOTS
set -uo pipefail
exe=$1 shots=$2
here=$(dirname "$0")
failed=0
source "$here/wine_desktop.sh"
mkdir -p "$shots"
work=$(mktemp -d)
program=""
cleanup() {
    [[ -n $program ]] && kill "$program" 2> /dev/null
    rm -rf "$work"
}
trap cleanup EXIT
head -c 3000000 /dev/urandom > "$work/movie.avi"
cp "$work/movie.avi" "$work/original"
windows_path() { wine winepath -w "$1" 2> /dev/null | tr -d '\r'; }

wine "$exe" > "$work/run1.log" 2>&1 &
program=$!
# Its X window holds the dialog frame too (3 pixels a side) as it has no
# title bar for the window manager to draw.
splash=$(await_window Quorvel 487x216) || { echo "no splash window"; exit 1; }
shoot splash
# A click on "(CLICK ME)", at its place in the design.
xdotool mousemove --window "$splash" 200 120 click 1
choice=$(await_window Quorvel 312x91 "$splash") || { echo "the click did not open the choice window"; exit 1; }
shoot choice
keys_to "$choice" alt+s
split=$(await_window Split 357x57) || { echo "Alt+S did not open the split window"; exit 1; }
keys_to "$split" alt+e
xdotool type --delay 20 "$(windows_path "$work/movie.avi")"
shoot split
keys_to "$split" Return
message=$(await_window Quorvel "" "$split") || { echo "no message after the split"; exit 1; }
shoot split-message
keys_to "$message" Return
await_gone Quorvel || fail "the split's message stayed"
for piece in movie.avi.000 movie.avi.001 movie.avi.002 movie.avi.tem; do
    [[ -f $work/$piece ]] || fail "the split left no $piece"
done
keys_to "$split" ctrl+w
wait "$program" || fail "quorvel.exe ended with $? after Ctrl+W"
program=""

rm "$work/movie.avi"
wine "$exe" "$(windows_path "$work/movie.avi.tem")" > "$work/run2.log" 2>&1 &
program=$!
glue=$(await_window Glue 380x109) || { echo "no glue window for the template"; exit 1; }
shoot glue
keys_to "$glue" alt+g
message=$(await_window Quorvel "") || { echo "no message after the glue"; exit 1; }
shoot glue-message
keys_to "$message" Return
cmp -s "$work/original" "$work/movie.avi" || fail "the glued file is not the one split"
keys_to "$glue" alt+F4
wait "$program" || fail "quorvel.exe ended with $? after Alt+F4"
program=""
exit $failed
