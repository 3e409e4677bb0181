# Helpers for the tests that drive wine's windows as a person would, on the
# display the test run has (make test-windows gives it one): wine's windows
# are X windows, found by their titles and sizes and typed into with
# xdotool. Sourced by the tests, which set `failed` and `shots`.

fail() { echo "$*"; failed=1; }

# The window ids whose title is exactly $1, visible; nothing if none.
windows_named() { xdotool search --onlyvisible --name "^$1\$" 2> /dev/null || true; }

# Waits (up to a minute: wine's first window is slow) for a visible window
# titled $1 whose size is $2 ("WIDTHxHEIGHT", or "" for any) and that is
# not among $3; prints its id.
await_window() {
    local name=$1 size=$2 besides=${3:-} id
    for _ in $(seq 600); do
        for id in $(windows_named "$name"); do
            [[ " $besides " == *" $id "* ]] && continue
            if [[ -z $size ]] || [[ $(window_size "$id") == "$size" ]]; then
                echo "$id"
                return 0
            fi
        done
        sleep 0.1
    done
    return 1
}

# Until no visible window is titled $1.
await_gone() {
    for _ in $(seq 300); do
        [[ -z $(windows_named "$1") ]] && return 0
        sleep 0.1
    done
    return 1
}

window_size() { xdotool getwindowgeometry "$1" 2> /dev/null | sed -n 's/^ *Geometry: //p'; }

# The whole screen, for a person to look at afterwards.
shoot() { import -window root "$shots/$1.png" 2> /dev/null || fail "no screenshot $1"; }

# Gives the window the keyboard, then the keys.
keys_to() {
    local id=$1
    shift
    xdotool windowactivate --sync "$id" 2> /dev/null || xdotool windowfocus --sync "$id"
    xdotool key --clearmodifiers "$@"
}
