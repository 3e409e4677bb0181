#!/usr/bin/env bash
# Every C++ source follows .clang-format, so that a diff shows only what
# changed. Fix with: clang-format -i $(git ls-files '*.cpp' '*.h')
set -euo pipefail
root=$1
cd "$root"
mapfile -t sources < <(find pieces desktop cli tests bench fuzz -name build -prune -o \( -name '*.cpp' -o -name '*.h' \) -print | sort)
unformatted=()
for source in "${sources[@]}"; do
    clang-format --dry-run --Werror "$source" >/dev/null 2>&1 || unformatted+=("$source")
done
if ((${#unformatted[@]})); then
    echo "Not formatted as .clang-format asks (run clang-format -i on them):"
    printf '  %s\n' "${unformatted[@]}"
    exit 1
fi
echo "${#sources[@]} sources formatted"
