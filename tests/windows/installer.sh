#!/usr/bin/env bash
# The .msi of make package-windows under wine, as a Windows user meets it:
# installed quietly, both programs under Program Files, a Start menu entry,
# .tem files opening the glue window (the association's own command, with
# the program's icon), "Split with Quorvel" on files in Explorer's menu; a
# template opened through the association glues its set when Alt+G is
# pressed; the uninstall leaves no file, shortcut or registry key.
# quorvel.exe itself imports only Windows' own DLLs, as it ships alone.
# Usage: installer.sh MSI QUORVEL_EXE QUORVEL_CLI_EXE LINUX_QUORVEL_CLI SHOTS OBJDUMP
set -uo pipefail
msi=$1 exe=$2 cliExe=$3 cli=$4 shots=$5 objdump=$6
here=$(dirname "$0")
failed=0
source "$here/wine_desktop.sh"
mkdir -p "$shots"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
drive=$WINEPREFIX/drive_c
folder="$drive/Program Files/Quorvel"
key_value() {
    if [[ -n ${2:-} ]]; then wine reg query "$1" /v "$2"; else wine reg query "$1" /ve; fi 2> /dev/null | tr -d '\r'
}
has_key() { wine reg query "$1" > /dev/null 2>&1; }
shortcuts() { find "$drive" -iname 'Quorvel.lnk' 2> /dev/null; }

imports=$("$objdump" -p "$exe" | sed -n 's/^\tDLL Name: //p' | tr 'A-Z' 'a-z')
[[ -n $imports ]] || fail "no imports read from quorvel.exe"
for dll in $imports; do
    case $dll in
    kernel32.dll | user32.dll | gdi32.dll | comctl32.dll | comdlg32.dll | shell32.dll | bcrypt.dll | msvcrt.dll) ;;
    *) fail "quorvel.exe imports $dll, which is not Windows' own" ;;
    esac
done

wine msiexec /i "$(wine winepath -w "$msi" | tr -d '\r')" /qn > "$work/install.log" 2>&1 ||
    { cat "$work/install.log"; echo "msiexec /i failed"; exit 1; }
cmp -s "$folder/quorvel.exe" "$exe" || fail "Program Files\\Quorvel\\quorvel.exe is not the one built"
cmp -s "$folder/quorvel-cli.exe" "$cliExe" || fail "Program Files\\Quorvel\\quorvel-cli.exe is not the one built"
[[ -n $(shortcuts) ]] || fail "no Start menu entry Quorvel.lnk"

[[ $(key_value 'HKCR\.tem') == *Quorvel.Template* ]] || fail ".tem is not Quorvel's: $(key_value 'HKCR\.tem')"
open=$(key_value 'HKCR\Quorvel.Template\shell\open\command')
[[ ${open,,} == *'quorvel\quorvel.exe" --glue -- "%1"'* ]] || fail "a template opens with: $open"
[[ $(key_value 'HKCR\Quorvel.Template\DefaultIcon') == *quorvel.exe* ]] || fail "templates have no icon of Quorvel's"
split=$(key_value 'HKCR\*\shell\Quorvel.Split\command')
[[ $split == *'quorvel.exe" --split -- "%1"'* ]] || fail "Split with Quorvel runs: $split"
[[ $(key_value 'HKCR\*\shell\Quorvel.Split') == *"Split with Quorvel"* ]] || fail "the Explorer verb is not named"
[[ $(key_value 'HKCR\*\shell\Quorvel.Split' AppliesTo) == *".tem"* ]] ||
    fail "Split with Quorvel is offered on a set's own files too"

# A template opened as Explorer opens it: the association's command line.
head -c 2000000 /dev/urandom > "$work/film.mkv"
"$cli" split "$work/film.mkv" > /dev/null || fail "the Linux quorvel-cli did not split"
mv "$work/film.mkv" "$work/original"
wine start /unix "$work/film.mkv.tem" > "$work/start.log" 2>&1 || fail "wine start of the template failed"
glue=$(await_window Glue 380x109) || { echo "the association opened no glue window"; exit 1; }
shoot association-glue
keys_to "$glue" alt+g
message=$(await_window Quorvel "") || { echo "no message after the glue"; exit 1; }
keys_to "$message" Return
cmp -s "$work/original" "$work/film.mkv" || fail "the glue through the association is not the file split"
keys_to "$glue" ctrl+w
await_gone Glue || fail "Ctrl+W left the glue window open"

wine msiexec /x "$(wine winepath -w "$msi" | tr -d '\r')" /qn > "$work/remove.log" 2>&1 ||
    { cat "$work/remove.log"; fail "msiexec /x failed"; }
[[ -e $folder ]] && fail "the uninstall left $(find "$folder" | tr '\n' ' ')"
[[ -n $(shortcuts) ]] && fail "the uninstall left $(shortcuts)"
for key in 'HKCR\.tem' 'HKCR\Quorvel.Template' 'HKCR\*\shell\Quorvel.Split' 'HKLM\Software\Classes\Quorvel.Template'; do
    has_key "$key" && fail "the uninstall left $key"
done
exit $failed
