#!/usr/bin/env bash
# Times quorvel-cli split and glue on a 1 GiB file in the page cache against
# GNU split, cat and cp, alternating the tools run after run, and prints the
# median wall time and peak RSS of each with the ratios that matter.
#
#   bench/run.sh path/to/quorvel-cli      (RUNS=5 SIZE_MIB=1024 BENCH_DIR=/tmp)
set -euo pipefail

cli=$(readlink -f "${1:?usage: bench/run.sh path/to/quorvel-cli}")
runs=${RUNS:-5}
size_mib=${SIZE_MIB:-1024}
work=$(mktemp -d "${BENCH_DIR:-/tmp}/quorvel-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/q" "$work/gnu"

echo "Making a ${size_mib} MiB file of random bytes in $work ..."
head -c "$((size_mib * 1024 * 1024))" /dev/urandom > "$work/q/src.bin"
cat "$work/q/src.bin" > /dev/null

# This machine keeps only about 2 GiB of file pages, so a tool's input is read
# into the cache right before it runs and outputs are deleted as soon as they
# are checked: every tool starts with a cached input and room for its output.
# Read twice, so the kernel counts the pages as in use and keeps them.
warm() { cat "$@" > /dev/null; cat "$@" > /dev/null; }

# measure NAME COMMAND...: one run, "seconds max_rss_kib" appended to NAME's log.
measure() {
  local name=$1; shift
  # No writeback or block freeing left over from the tool before.
  sync; sleep 1
  /usr/bin/time -f "%e %M" -o "$work/$name.last" "$@" > /dev/null
  cat "$work/$name.last" >> "$work/$name.log"
}

run_tool() {
  case $1 in
    cp)
      warm "$work/q/src.bin"
      measure cp cp "$work/q/src.bin" "$work/cp-out.bin"
      cmp "$work/q/src.bin" "$work/cp-out.bin"; rm -f "$work/cp-out.bin" ;;
    gnu-split)
      rm -f "$work"/gnu/*; warm "$work/q/src.bin"
      measure gnu-split split -b 1350000 -a 3 -d "$work/q/src.bin" "$work/gnu/src.bin." ;;
    q-split)
      rm -f "$work"/q/src.bin.*; warm "$work/q/src.bin"
      measure q-split "$cli" split "$work/q/src.bin" ;;
    cat)
      warm "$work"/gnu/src.bin.*
      measure cat sh -c "cat '$work'/gnu/src.bin.* > '$work/cat-out.bin'"
      cmp "$work/q/src.bin" "$work/cat-out.bin"; rm -f "$work/cat-out.bin" ;;
    q-glue)
      warm "$work"/q/src.bin.[0-9]*
      measure q-glue "$cli" glue "$work/q/src.bin.tem" "$work/q-out.bin"
      cmp "$work/q/src.bin" "$work/q-out.bin"; rm -f "$work/q-out.bin" ;;
  esac
}

# Each split is followed by the glue of its own pieces, and the pieces go
# as soon as they are glued, so at most one set is on disk and in the cache.
# Which pair goes first alternates from run to run.
for run in $(seq "$runs"); do
  echo "run $run of $runs"
  if (( run % 2 )); then order=(cp q-split q-glue gnu-split cat); else order=(gnu-split cat q-split q-glue cp); fi
  for tool in "${order[@]}"; do
    run_tool "$tool"
    case $tool in
      q-glue) rm -f "$work"/q/src.bin.[0-9]* "$work"/q/src.bin.tem ;;
      cat)    rm -f "$work"/gnu/* ;;
    esac
  done
done

median() { sort -n | awk '{v[NR]=$1} END {print (NR % 2) ? v[(NR+1)/2] : (v[NR/2] + v[NR/2+1]) / 2}'; }
declare -A wall rss
for name in cp gnu-split q-split cat q-glue; do
  wall[$name]=$(awk '{print $1}' "$work/$name.log" | median)
  rss[$name]=$(awk '{print $2}' "$work/$name.log" | median)
done

echo
echo "${size_mib} MiB file, median of $runs runs (every run: wall seconds)"
for name in q-split gnu-split q-glue cat cp; do
  printf '  %-10s %s\n' "$name" "$(awk '{printf "%s ", $1}' "$work/$name.log")"
done
printf '%-22s %10s %14s\n' tool "wall (s)" "peak RSS (MiB)"
for name in q-split gnu-split q-glue cat cp; do
  printf '%-22s %10.3f %14.1f\n' "$name" "${wall[$name]}" "$(awk -v k="${rss[$name]}" 'BEGIN {print k / 1024}')"
done
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", (b > 0) ? a / b : 0}'; }
echo
echo "split / GNU split: $(ratio "${wall[q-split]}" "${wall[gnu-split]}")  (target <= 0.9)"
echo "glue / cat:        $(ratio "${wall[q-glue]}" "${wall[cat]}")  (target <= 1.0)"
echo "split / cp:        $(ratio "${wall[q-split]}" "${wall[cp]}")  (target <= 1.2)"
echo "glue / cp:         $(ratio "${wall[q-glue]}" "${wall[cp]}")  (target <= 1.2)"
