#!/usr/bin/env bash
# Times quorvel-cli on a 1 GiB file in the page cache against the tools a
# user would reach for instead, run after run, and prints the median wall
# time and peak RSS of each with the ratios that matter:
#
#   split and glue without checksums or flushing against GNU split and cat;
#   split and glue with checksums, and verify, against one core hashing the
#   file (openssl dgst -sha256) and sha256sum by hand;
#   split and glue as they run by default (checksums, flushed to disk)
#   against GNU split && sync and cat && sync.
#
#   bench/run.sh path/to/quorvel-cli      (RUNS=5 SIZE_MIB=1024 BENCH_DIR=/tmp)
set -euo pipefail

cli=$(readlink -f "${1:?usage: bench/run.sh path/to/quorvel-cli}")
runs=${RUNS:-5}
size_mib=${SIZE_MIB:-1024}
work=$(mktemp -d "${BENCH_DIR:-/tmp}/quorvel-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/q" "$work/gnu"
src=$work/q/src.bin

echo "Making a ${size_mib} MiB file of random bytes in $work ..."
head -c "$((size_mib * 1024 * 1024))" /dev/urandom > "$src"

# This machine keeps only about 2 GiB of file pages, so a tool's input is read
# into the cache right before it runs and outputs are deleted as soon as they
# are checked: every tool starts with a cached input and room for its output.
# Read twice, so the kernel counts the pages as in use and keeps them.
warm() { cat "$@" > /dev/null; cat "$@" > /dev/null; }
pieces() { ls "$work"/q/src.bin.[0-9]*; }

# measure NAME COMMAND...: one run, "seconds max_rss_kib" appended to NAME's log.
measure() {
  local name=$1; shift
  # No writeback or block freeing left over from the tool before.
  sync; sleep 1
  /usr/bin/time -f "%e %M" -o "$work/$name.last" "$@" > /dev/null
  cat "$work/$name.last" >> "$work/$name.log"
}

glued() { cmp "$src" "$1"; rm -f "$1"; }
drop_set() { rm -f "$work"/q/src.bin.*; }

one_run() {
  warm "$src"
  measure cp cp "$src" "$work/cp-out.bin"; glued "$work/cp-out.bin"
  warm "$src"
  measure openssl openssl dgst -sha256 "$src"
  measure sha256sum-file sha256sum "$src"

  # Without checksums or flushing: today's targets.
  rm -f "$work"/gnu/*; warm "$src"
  measure gnu-split split -b 1350000 -a 3 -d "$src" "$work/gnu/src.bin."
  warm "$work"/gnu/src.bin.*
  measure cat sh -c "cat '$work'/gnu/src.bin.* > '$work/out.bin'"; glued "$work/out.bin"
  drop_set; warm "$src"
  measure q-split-plain "$cli" split --no-checksum --no-sync "$src"
  warm $(pieces)
  measure q-glue-plain "$cli" glue --no-sync "$src.tem" "$work/out.bin"; glued "$work/out.bin"

  # With checksums, not flushed.
  drop_set; warm "$src"
  measure q-split "$cli" split --no-sync "$src"
  warm $(pieces)
  measure sha256sum-pieces sh -c "cd '$work/q' && sha256sum src.bin.[0-9]*"
  warm $(pieces)
  measure q-verify "$cli" verify "$src.tem"
  warm $(pieces)
  measure q-glue "$cli" glue --no-sync "$src.tem" "$work/out.bin"; glued "$work/out.bin"

  # As they run by default, against the plain tools followed by sync.
  rm -f "$work"/gnu/*; warm "$src"
  measure gnu-split-sync sh -c "split -b 1350000 -a 3 -d '$src' '$work/gnu/src.bin.' && sync"
  warm "$work"/gnu/src.bin.*
  measure cat-sync sh -c "cat '$work'/gnu/src.bin.* > '$work/out.bin' && sync"; glued "$work/out.bin"
  rm -f "$work"/gnu/*
  drop_set; warm "$src"
  measure q-split-sync "$cli" split "$src"
  warm $(pieces)
  measure q-glue-sync "$cli" glue "$src.tem" "$work/out.bin"; glued "$work/out.bin"
  drop_set
}

for run in $(seq "$runs"); do
  echo "run $run of $runs"
  one_run
done

tools=(q-split-plain gnu-split q-glue-plain cat cp openssl sha256sum-file sha256sum-pieces q-split q-glue q-verify
       q-split-sync gnu-split-sync q-glue-sync cat-sync)
median() { sort -n | awk '{v[NR]=$1} END {print (NR % 2) ? v[(NR+1)/2] : (v[NR/2] + v[NR/2+1]) / 2}'; }
declare -A wall rss
for name in "${tools[@]}"; do
  wall[$name]=$(awk '{print $1}' "$work/$name.log" | median)
  rss[$name]=$(awk '{print $2}' "$work/$name.log" | median)
done

echo
echo "${size_mib} MiB file, median of $runs runs (every run: wall seconds)"
for name in "${tools[@]}"; do
  printf '  %-17s %s\n' "$name" "$(awk '{printf "%s ", $1}' "$work/$name.log")"
done
printf '%-22s %10s %14s\n' tool "wall (s)" "peak RSS (MiB)"
for name in "${tools[@]}"; do
  printf '%-22s %10.3f %14.1f\n' "$name" "${wall[$name]}" "$(awk -v k="${rss[$name]}" 'BEGIN {print k / 1024}')"
done
ratio() { awk -v a="${wall[$1]}" -v b="${wall[$2]}" 'BEGIN {printf "%.2f", (b > 0) ? a / b : 0}'; }
echo
echo "split / GNU split (no checksums, no sync):  $(ratio q-split-plain gnu-split)  (target <= 0.9)"
echo "glue / cat (no checksums, no sync):         $(ratio q-glue-plain cat)  (target <= 1.0)"
echo "split with checksums / openssl dgst:        $(ratio q-split openssl)  (target <= 1.3)"
echo "glue with checksums / openssl dgst:         $(ratio q-glue openssl)  (target <= 1.3)"
echo "verify / openssl dgst:                      $(ratio q-verify openssl)  (target <= 0.7)"
echo "split (default) / GNU split && sync:        $(ratio q-split-sync gnu-split-sync)"
echo "glue (default) / cat && sync:               $(ratio q-glue-sync cat-sync)"
echo "split / cp:                                 $(ratio q-split-plain cp)"
echo "glue / cp:                                  $(ratio q-glue-plain cp)"
most=0
for name in q-split-plain q-glue-plain q-split q-glue q-verify q-split-sync q-glue-sync; do
  (( rss[$name] > most )) && most=${rss[$name]}
done
echo "largest peak RSS of quorvel-cli:            $(awk -v k="$most" 'BEGIN {printf "%.1f", k / 1024}') MiB  (target <= 16)"
