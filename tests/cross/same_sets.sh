#!/usr/bin/env bash
# The Linux build and the Windows one (under wine) write the very same set
# of the same file, byte for byte, and each glues, verifies and repairs the
# other's, a set whose template records a drive path (Z:\...) included.
# Usage: same_sets.sh LINUX_CLI WINDOWS_CLI_EXE
set -euo pipefail
linux=$1
windows=$2
export WINEDEBUG=-all
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
win() { wine "$windows" "$@" | tr -d '\r'; return "${PIPESTATUS[0]}"; }

# Odd sizes: a short last piece and recovery rows of odd length.
mkdir "$work/linux" "$work/windows" "$work/drive"
head -c 3000001 /dev/urandom > "$work/linux/movie.avi"
cp "$work/linux/movie.avi" "$work/windows/movie.avi"
cp "$work/linux/movie.avi" "$work/drive/movie.avi"
(cd "$work/linux" && "$linux" split --piece-size=700001 movie.avi >/dev/null)
(cd "$work/windows" && win split --piece-size=700001 movie.avi >/dev/null)
for made in "$work"/linux/movie.avi.*; do
    name=${made##*/}
    cmp "$made" "$work/windows/$name" || fail "$name differs between the builds"
done
[[ $(ls "$work/linux" | wc -l) == $(ls "$work/windows" | wc -l) ]] || fail "the builds wrote different files"

# Each glues and verifies the other's set.
(cd "$work/windows" && "$linux" verify movie.avi.tem >/dev/null && "$linux" glue movie.avi.tem by-linux >/dev/null)
cmp "$work/windows/movie.avi" "$work/windows/by-linux" || fail "Linux glued the Windows set wrongly"
(cd "$work/linux" && win verify movie.avi.tem >/dev/null && win glue movie.avi.tem by-windows >/dev/null)
cmp "$work/linux/movie.avi" "$work/linux/by-windows" || fail "Windows glued the Linux set wrongly"

# Each repairs the other's: a piece lost, another damaged.
rm "$work/linux/movie.avi.001"
(cd "$work/linux" && win repair movie.avi.tem >/dev/null) || fail "Windows did not repair the Linux set"
cmp "$work/linux/movie.avi.001" "$work/windows/movie.avi.001" || fail "Windows rebuilt a different piece"
printf 'X' | dd of="$work/windows/movie.avi.002" bs=1 seek=100 conv=notrunc status=none
(cd "$work/windows" && "$linux" repair movie.avi.tem >/dev/null) || fail "Linux did not repair the Windows set"
cmp "$work/windows/movie.avi.002" "$work/linux/movie.avi.002" || fail "Linux rebuilt a different piece"

# Windows replaces files in place: a set split again over the earlier one
# (each of its files renamed over the old), and a glue over an output that
# exists.
(cd "$work/linux" && win split --piece-size=700001 movie.avi >/dev/null) || fail "Windows did not split again"
for made in "$work"/linux/movie.avi.*; do
    cmp "$made" "$work/windows/${made##*/}" || fail "${made##*/} differs after a second split"
done
(cd "$work/linux" && win glue movie.avi.tem by-windows >/dev/null) || fail "Windows did not glue over an output"
cmp "$work/linux/movie.avi" "$work/linux/by-windows" || fail "Windows glued over an output wrongly"

# A template that records a Windows path with a drive and backslashes.
drive_path="Z:$(echo "$work/drive/movie.avi" | tr / '\\')"
win split "$drive_path" >/dev/null
grep -qaF "$drive_path" "$work/drive/movie.avi.tem" || fail "the template does not record $drive_path"
rm "$work/drive/movie.avi"
(cd "$work/drive" && "$linux" verify movie.avi.tem >/dev/null && "$linux" glue movie.avi.tem movie.avi >/dev/null) ||
    fail "Linux did not glue a set split from a drive path"
cmp "$work/drive/movie.avi" "$work/linux/movie.avi" || fail "the set split from a drive path glued wrongly"
echo "the same sets from both builds"
