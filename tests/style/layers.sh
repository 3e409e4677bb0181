#!/usr/bin/env bash
# The core's folders are layers (docs/design.md): each may include only the
# folders below it, and only os/ talks to the system directly. A file that
# breaks either rule is named with the include that breaks it.
set -uo pipefail
cd "$1/pieces"

declare -A may_use=(
    [public]=""
    [os]="public"
    [base]="os public"
    [formats]="erasure base os public"
    [set]="formats base os public"
    [erasure]="base os public"
    [recovery]="erasure set formats base os public"
    [operations]="recovery erasure set formats base os public"
)

# Files outside os/ that still name the system's own types or headers, each
# to move behind os/ as the seam for another system's backend is closed. The
# list may only shrink.
still_to_move=()

failed=0
for source in $(find . -name '*.cpp' -o -name '*.h' | sed 's|^\./||' | sort); do
    layer=${source%%/*}
    if [[ -z ${may_use[$layer]+set} ]]; then
        echo "$source: in no layer; put it in one of: ${!may_use[*]}"
        failed=1
        continue
    fi
    while IFS= read -r line; do
        included=${line#*\"}
        included=${included%\"*}
        if [[ $included == */* ]]; then
            used=${included%%/*}
        else
            used=public  # the public headers are included by their bare names
        fi
        [[ $used == "$layer" ]] && continue
        if [[ " ${may_use[$layer]} " != *" $used "* ]]; then
            echo "$source: $layer/ may not include $included (it may use: ${may_use[$layer]:-nothing})"
            failed=1
        fi
    done < <(grep -E '^#include "' "$source")
    if [[ $layer != os && " ${still_to_move[*]} " != *" $source "* ]]; then
        if grep -nE '^#include <(unistd\.h|fcntl\.h|dirent\.h|sys/)|struct stat\b|\bmode_t\b|\bino_t\b|\bdev_t\b' "$source"; then
            echo "$source: only os/ may use the system's headers and types; add what is needed to os/"
            failed=1
        fi
    fi
done
for source in "${still_to_move[@]}"; do
    if [[ -f $source ]] && ! grep -qE '^#include <(unistd\.h|fcntl\.h|dirent\.h|sys/)|struct stat\b|\bmode_t\b|\bino_t\b|\bdev_t\b' "$source"; then
        echo "$source: no longer uses the system directly; take it off still_to_move"
        failed=1
    fi
done
exit $failed
