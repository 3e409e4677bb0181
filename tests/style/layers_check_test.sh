#!/usr/bin/env bash
# layers.sh itself: each row puts one source into a small core of its own
# and says whether the check must pass it, and what it must say when not.
set -uo pipefail
check=$(dirname "$0")/layers.sh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

failed=0
# file (under pieces/, or cli/) | its text | "pass", or what the refusal says
while IFS='|' read -r file text expected; do
    root=$work/core
    rm -rf "$root"
    case $file in
    cli/*) path=$root/$file ;;
    *) path=$root/pieces/$file ;;
    esac
    mkdir -p "$root/pieces" "$(dirname "$path")"
    printf '%b\n' "$text" >"$path"
    said=$(bash "$check" "$root" 2>&1)
    status=$?
    if [[ $expected == pass ]]; then
        ((status == 0)) || { echo "FAIL $file ($text): refused: $said"; failed=1; }
    elif ((status == 0)) || [[ $said != *"$expected"* ]]; then
        echo "FAIL $file ($text): wanted \"$expected\", got (status $status): $said"
        failed=1
    fi
done <<'ROWS'
base/a.cpp|#include "os/errors.h"\n#include <vector>\n#include <cstdint>|pass
base/a.cpp|#include <openssl/evp.h>|pass
erasure/a.cpp|#include <isa-l/raid.h>\n#include <immintrin.h>|pass
os/a.cpp|#include <unistd.h>\n#include <sys/stat.h>\nstruct stat s;|pass
os/windows/a.cpp|#include <windows.h>\n#include "os/windows/wide_names.h"|pass
base/a.cpp|#include "set/piece_set.h"|base/ may not include set/piece_set.h
set/a.cpp|#include <windows.h>|only os/ may include <windows.h>
recovery/a.cpp|#ifdef _WIN32\n#  include <io.h>\n#endif|only os/ may include <io.h>
operations/a.cpp|#include <sys/stat.h>|only os/ may include <sys/stat.h>
formats/a.cpp|#include <limits.h>|only os/ may include <limits.h>
erasure/a.cpp|#include <openssl/evp.h>|only os/ may include <openssl/evp.h>
base/a.cpp|#include "os/windows/wide_names.h"|only os/ may include os/windows/wide_names.h
set/a.cpp|void f(mode_t m);|only os/ may name the system's types
other/a.cpp|int x;|in no layer
cli/a.cpp|#include "standard_streams.h"\n#include <cstdio>|pass
cli/a.cpp|#include <unistd.h>|only pieces/os/ may include <unistd.h>
ROWS
exit $failed
