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

# Outside os/, an angle-bracket include is the C++ standard library's (a
# bare name: <vector>, <cstdint>) or one of the libraries a layer wraps,
# listed here. Anything else (<windows.h>, <unistd.h>, <sys/stat.h>,
# <stdint.h>, <limits.h>) is the system's, or the C name of a standard
# header whose C++ name serves.
declare -A libraries=(
    [base]="openssl/evp.h"
    [erasure]="isa-l/erasure_code.h isa-l/raid.h immintrin.h"
)

# The system's own types, which only os/ names.
system_types='struct stat\b|\bmode_t\b|\bino_t\b|\bdev_t\b'

failed=0
refuse() {
    echo "$1"
    failed=1
}

for source in $(find . -name '*.cpp' -o -name '*.h' | sed 's|^\./||' | sort); do
    layer=${source%%/*}
    if [[ -z ${may_use[$layer]+set} ]]; then
        refuse "$source: in no layer; put it in one of: ${!may_use[*]}"
        continue
    fi
    while IFS= read -r line; do
        if [[ $line =~ \"([^\"]*)\" ]]; then
            included=${BASH_REMATCH[1]}
            if [[ $included == */* ]]; then
                used=${included%%/*}
            else
                used=public  # the public headers are included by their bare names
            fi
            if [[ $layer != os && $included == os/windows/* ]]; then
                refuse "$source: only os/ may include $included, a system's own backend"
            elif [[ $used != "$layer" && " ${may_use[$layer]} " != *" $used "* ]]; then
                refuse "$source: $layer/ may not include $included (it may use: ${may_use[$layer]:-nothing})"
            fi
        elif [[ $line =~ \<([^\>]*)\> ]]; then
            included=${BASH_REMATCH[1]}
            [[ $layer == os ]] && continue
            [[ $included != */* && $included != *.* ]] && continue
            [[ " ${libraries[$layer]:-} " == *" $included "* ]] && continue
            refuse "$source: only os/ may include <$included>; add what is needed to os/ (or use the C++ name of a standard header)"
        else
            refuse "$source: an include this check cannot read: $line"
        fi
    done < <(grep -E '^[[:space:]]*#[[:space:]]*include' "$source")
    if [[ $layer != os ]] && grep -nE "$system_types" "$source"; then
        refuse "$source: only os/ may name the system's types; add what is needed to os/"
    fi
done

# The command line tool talks to the system only through public/: it
# includes the standard library's headers and nothing of a system's.
if [[ -d ../cli ]]; then
    for source in $(find ../cli -name '*.cpp' -o -name '*.h' | sort); do
        while IFS= read -r line; do
            [[ $line =~ \<([^\>]*)\> ]] || continue
            included=${BASH_REMATCH[1]}
            [[ $included != */* && $included != *.* ]] && continue
            refuse "${source#../}: only pieces/os/ may include <$included>; add what is needed there, behind pieces/public/"
        done < <(grep -E '^[[:space:]]*#[[:space:]]*include' "$source")
    done
fi
exit $failed
