#!/usr/bin/env bash
# The zip `make package-windows` makes, as a Windows user unpacks it: one
# folder holding quorvel-cli.exe (the program just built, importing only
# Windows' own DLLs), the README's Windows section, the manual page as
# Windows has it and the README's command line section, as text with
# Windows' line ends. What a Windows user reads first speaks of Windows:
# no POSIX signal, device or path, and a pipe shown is PowerShell's.
# Usage: windows_zip.sh CMAKE OBJDUMP ZIP BUILT_EXE
set -uo pipefail
cmake=$1 objdump=$2 zip=$3 built=$4
top=$(basename "$zip" .zip)
[[ -f $zip ]] || { echo "no $zip: run make package-windows"; exit 1; }
zip=$(realpath "$zip")

failed=0
fail() { echo "$*"; failed=1; }

listing=$("$cmake" -E tar tf "$zip" | grep -v '/$' | sort)
expected=$(printf '%s\n' "$top/README.txt" "$top/command-line.txt" "$top/quorvel-cli.exe" "$top/quorvel-cli.txt")
[[ $listing == "$expected" ]] || fail "the zip holds:"$'\n'"$listing"$'\n'"instead of:"$'\n'"$expected"

unpacked=$(mktemp -d)
trap 'rm -rf "$unpacked"' EXIT
(cd "$unpacked" && "$cmake" -E tar xf "$zip") || { echo "cannot unpack $zip"; exit 1; }
cmp -s "$unpacked/$top/quorvel-cli.exe" "$built" || fail "the zip's quorvel-cli.exe is not the one built"

# Windows' own DLLs only: anything from mingw (libstdc++, libgcc,
# libwinpthread) would have to be shipped beside the program.
imports=$("$objdump" -p "$unpacked/$top/quorvel-cli.exe" | sed -n 's/^\tDLL Name: //p' | tr 'A-Z' 'a-z')
[[ -n $imports ]] || fail "no imports read from quorvel-cli.exe"
for dll in $imports; do
    case $dll in
    kernel32.dll | bcrypt.dll | shell32.dll | msvcrt.dll | advapi32.dll | user32.dll | ntdll.dll) ;;
    *) fail "quorvel-cli.exe imports $dll, which is not Windows' own" ;;
    esac
done

for text in README.txt quorvel-cli.txt command-line.txt; do
    file=$unpacked/$top/$text
    [[ -s $file ]] || { fail "$text is empty"; continue; }
    bare=$(grep -c $'[^\r]$' "$file")
    [[ $bare == 0 ]] || fail "$text has $bare lines without Windows' line end"
done
LC_ALL=C grep -q $'[\x80-\xff\x08\x1b]' "$unpacked/$top/quorvel-cli.txt" &&
    fail "quorvel-cli.txt holds bytes other than plain ASCII text (overstrikes, escapes)"
grep -q '^QUORVEL-CLI(1)' "$unpacked/$top/quorvel-cli.txt" || fail "quorvel-cli.txt is not the manual page"
grep -q 'quorvel-cli split' "$unpacked/$top/quorvel-cli.txt" || fail "quorvel-cli.txt lacks the commands"
for section in "README.txt:quorvel-cli on Windows" "command-line.txt:Command line"; do
    text=${section%%:*} heading=${section#*:}
    head -1 "$unpacked/$top/$text" | grep -q "^## $heading"$'\r$' ||
        fail "$text does not start with the README's section \"$heading\""
    grep -q '^## ' <(tail -n +2 "$unpacked/$top/$text") && fail "$text runs into the next section"
done
for text in README.txt quorvel-cli.txt; do
    file=$unpacked/$top/$text
    for linux in SIGINT SIGPIPE SIGTERM /dev/stdout /dev/null ./- 'tar c DIR'; do
        grep -qF -- "$linux" "$file" && fail "$text speaks of $linux, which Windows has not: $(grep -m1 -F -- "$linux" "$file")"
    done
    grep -q 'type [^ ]* *|' "$file" && fail "$text pipes cmd's type into a program, which is not sure to keep bytes"
    for windows in 'PowerShell 7.4' 0xC000013A '\\?\' '.\-' NUL; do
        grep -qF -- "$windows" "$file" || fail "$text does not say $windows"
    done
done
exit $failed
