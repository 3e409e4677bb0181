#!/usr/bin/env bash
# Installs the build into a temporary root and checks what a user's system
# would get: the desktop entry, the metainfo and the MIME type validate, the
# file managers' right-click actions validate and offer what they should, the
# manual pages format without warnings, completion completes, and the
# installed programs run: --version, then a split and a glue compared byte
# for byte.
#
#   tests/install/staged_install.sh CMAKE BUILD_DIR
set -euo pipefail
cmake=$1
build=$2
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
fail() { echo "FAILED: $*" >&2; exit 1; }

DESTDIR="$stage" "$cmake" --install "$build" --prefix /usr > /dev/null
share=$stage/usr/share
id=com.velmora.Quorvel

for path in bin/quorvel bin/quorvel-cli share/applications/$id.desktop share/metainfo/$id.metainfo.xml \
            share/icons/hicolor/scalable/apps/$id.svg share/mime/packages/$id.xml share/man/man1/quorvel.1.gz \
            share/man/man1/quorvel-cli.1.gz share/doc/quorvel/copyright share/doc/quorvel/changelog.Debian.gz \
            share/bash-completion/completions/quorvel-cli share/kio/servicemenus/quorvel-split.desktop \
            share/kio/servicemenus/quorvel-glue.desktop share/nautilus-python/extensions/quorvel.py; do
  [[ -e $stage/usr/$path ]] || fail "not installed: /usr/$path"
done

desktop-file-validate "$share/applications/$id.desktop" || fail "desktop entry"
appstreamcli validate --no-net "$share/metainfo/$id.metainfo.xml" || fail "metainfo"

# Dolphin's actions: valid entries, split for any file, glue for templates,
# each opening its window with the file after "--".
for kind in split glue; do
  menu=$share/kio/servicemenus/quorvel-$kind.desktop
  desktop-file-validate "$menu" || fail "service menu $kind"
  grep -qx "Exec=quorvel --$kind -- %f" "$menu" || fail "service menu $kind: Exec"
done
grep -qx 'MimeType=application/octet-stream;' "$share/kio/servicemenus/quorvel-split.desktop" || fail "split menu types"
grep -qx 'MimeType=application/x-quorvel-template;application/x-quorvel-recovery;' \
  "$share/kio/servicemenus/quorvel-glue.desktop" || fail "glue menu types"
# Never the application for ordinary files: only a set's templates and
# recovery files are claimed where desktops look for applications.
update-desktop-database "$share/applications"
claimed=$(sed -n 's/=.*//p' "$share/applications/mimeinfo.cache" | grep -v '^\[' | sort -u | tr '\n' ' ')
[[ $claimed == "application/x-quorvel-recovery application/x-quorvel-template " ]] || fail "applications claim: $claimed"
python3 "$(dirname "$0")/nautilus_extension_check.py" "$share/nautilus-python/extensions/quorvel.py" ||
  fail "nautilus extension"

update-mime-database "$share/mime" > /dev/null 2>&1
work=$(mktemp -d -p "$stage")
printf '\x01\x00\x00\x00\x01\x00x\x02\x00\x00\x00\x00\x00' > "$work/set.TEM"
type=$(XDG_DATA_DIRS="$share:/usr/share" XDG_DATA_HOME="$stage/none" gio info -a standard::content-type "$work/set.TEM" |
       sed -n 's/.*standard::content-type: //p')
[[ $type == application/x-quorvel-template ]] || fail "gio sees a template as '$type'"
# A recovery file by its name, and renamed, by its first bytes.
content_type() {
  XDG_DATA_DIRS="$share:/usr/share" XDG_DATA_HOME="$stage/none" gio info -a standard::content-type "$1" |
    sed -n 's/.*standard::content-type: //p'
}
printf 'QRVLRCVR\x01\x00' > "$work/set.rec000"
cp "$work/set.rec000" "$work/renamed recovery data"
for name in set.rec000 "renamed recovery data"; do
  type=$(content_type "$work/$name")
  [[ $type == application/x-quorvel-recovery ]] || fail "gio sees $name as '$type'"
done

for page in quorvel quorvel-cli; do
  warnings=$(MANWIDTH=80 man --warnings -P cat -l "$share/man/man1/$page.1.gz" 2>&1 > /dev/null)
  [[ -z $warnings ]] || fail "man page $page: $warnings"
done

completions=$(bash -c 'source /usr/share/bash-completion/bash_completion
                       source "$1"
                       COMP_WORDS=(quorvel-cli sp); COMP_CWORD=1; COMP_LINE="quorvel-cli sp"; COMP_POINT=14
                       _quorvel_cli quorvel-cli sp quorvel-cli; echo "${COMPREPLY[*]}"
                       COMP_WORDS=(quorvel-cli split --no); COMP_CWORD=2; COMP_LINE="quorvel-cli split --no"; COMP_POINT=22
                       _quorvel_cli quorvel-cli --no split; echo "${COMPREPLY[*]}"' _ "$share/bash-completion/completions/quorvel-cli")
[[ $completions == $'split\n--no-checksum --no-sync' ]] || fail "completion gave: $completions"

version=$("$stage/usr/bin/quorvel-cli" --version)
[[ $version == "quorvel-cli (Quorvel) "* ]] || fail "quorvel-cli --version: $version"
version=$("$stage/usr/bin/quorvel" --version)
[[ $version == "quorvel (Quorvel) "* ]] || fail "quorvel --version: $version"

head -c 3000000 /dev/urandom > "$work/file.bin"
"$stage/usr/bin/quorvel-cli" split --no-sync "$work/file.bin" > /dev/null
"$stage/usr/bin/quorvel-cli" glue --no-sync "$work/file.bin.tem" "$work/glued.bin" > /dev/null
cmp "$work/file.bin" "$work/glued.bin" || fail "the installed programs' glue differs from the file split"
echo "staged install: all checks passed"
