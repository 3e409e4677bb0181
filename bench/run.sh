#!/usr/bin/env bash
# Times quorvel-cli against the tool a user would reach for instead, at every
# shape of input, each pair side by side in one run, and prints the median
# wall time and peak RSS of each with the ratios that matter. Sections:
#
#   default   1 GiB in the page cache, 796 pieces: split and glue without
#             checksums against GNU split and cat; with checksums, and verify,
#             against openssl dgst -sha256 and sha256sum by hand
#   recovery  the same file with recovery data: the split with the default
#             amount against one without; a glue that rebuilds a lost piece
#             against a glue of the whole set; repair of that piece
#   flushed   split and glue as they run by default (flushed to the disk),
#             and the split without checksums, against GNU split && sync
#             and cat && sync
#   streams   split of standard input against GNU split of standard input
#             and against quorvel's split of the file; glue to a pipe
#             against glue to a file
#   small     16,384 pieces of 64 KiB and 32,767 pieces: glue against cat of
#             the file, verify against openssl dgst, peak memory
#   sparse    a 3 GiB sparse file holding 12 MiB of data: time and disk
#             blocks of the pieces and of the glued file, against cp
#   cold      the default shape with the page cache dropped before each run
#             (skipped, with a note, where the cache cannot be dropped)
#   par2      a 256 MiB set protected and repaired at the same redundancy
#             by quorvel and by Debian's par2 (skipped without par2)
#   reads     a glue of the set with one piece damaged, which it rebuilds:
#             its time against a glue of the whole set, and (once, under
#             strace) how many times it reads the pieces and writes the
#             output, each to be once
#
#   bench/run.sh path/to/quorvel-cli
#   (RUNS=5 SIZE_MIB=1024 BENCH_DIR=/tmp SECTIONS="default recovery ...")
set -euo pipefail

cli=$(readlink -f "${1:?usage: bench/run.sh path/to/quorvel-cli}")
runs=${RUNS:-5}
size_mib=${SIZE_MIB:-1024}
sections=${SECTIONS:-default recovery flushed streams small sparse cold par2 reads}
work=$(mktemp -d "${BENCH_DIR:-/tmp}/quorvel-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/q" "$work/gnu"
src=$work/q/src.bin
help=$("$cli" --help)
supports() { grep -q -- "$1" <<< "$help"; }

echo "Making a ${size_mib} MiB file of random bytes in $work ..."
head -c "$((size_mib * 1024 * 1024))" /dev/urandom > "$src"
date -u +"Measured %Y-%m-%d on $(nproc) cores; $(uname -r)"

# This machine keeps only about 2 GiB of file pages, so a tool's input is read
# into the cache right before it runs and outputs are deleted as soon as they
# are checked: every tool starts with a cached input and room for its output.
# Read twice, so the kernel counts the pages as in use and keeps them.
warm() { cat "$@" > /dev/null; cat "$@" > /dev/null; }
pieces() { ls "$work"/q/src.bin.[0-9]*; }
can_drop_caches() { [ -w /proc/sys/vm/drop_caches ] && sync && echo 3 2> /dev/null > /proc/sys/vm/drop_caches; }
cold() { sync; echo 3 > /proc/sys/vm/drop_caches; }

# The disk under $work, for its count of cache flushes (the 16th field of
# its block statistics: flush requests completed, since Linux 5.5), where the
# kernel gives one; a device-mapper name is followed to its dm-N device.
# The count tells what a tool asks of the disk whatever a flush costs there.
disk_stat=/sys/class/block/$(basename "$(readlink -f "$(df --output=source "$work" | tail -1)")")/stat
flushes_now() { awk '{print (NF >= 16) ? $16 : "-"}' "$disk_stat" 2> /dev/null || echo -; }

# measure NAME COMMAND...: one run, "seconds max_rss_kib disk_flushes"
# appended to NAME's log.
measured=()
measure() {
  local name=$1 before; shift
  [ -e "$work/$name.log" ] || measured+=("$name")
  # No writeback or block freeing left over from the tool before.
  sync; sleep 1
  before=$(flushes_now)
  /usr/bin/time -f "%e %M" -o "$work/$name.last" "$@" > /dev/null
  echo "$(cat "$work/$name.last") $(awk -v a="$before" -v b="$(flushes_now)" 'BEGIN {print (a == "-" || b == "-") ? "-" : b - a}')" >> "$work/$name.log"
}

glued() { cmp "$1" "$2"; rm -f "$2"; }
drop_set() { rm -f "$work"/q/src.bin.* "$work"/q/small.bin.*; }
# GNU split's suffix must hold every piece number: -a 3 stops at 999.
suffix_length() { local count=$(( ($1 + $2 - 1) / $2 )) digits=3; while (( count - 1 >= 10 ** digits )); do digits=$((digits + 1)); done; echo "$digits"; }
# Disk blocks in use, in MiB.
used_mib() { du -c --block-size=1M "$@" | tail -1 | cut -f1; }
gnu_digits=$(suffix_length "$((size_mib * 1024 * 1024))" 1350000)
no_recovery=(); supports --recovery && no_recovery=(--recovery=0)

section_default() {
  warm "$src"
  measure cp cp "$src" "$work/cp-out.bin"; glued "$src" "$work/cp-out.bin"
  warm "$src"
  measure openssl openssl dgst -sha256 "$src"
  measure sha256sum-file sha256sum "$src"

  rm -f "$work"/gnu/*; warm "$src"
  measure gnu-split split -b 1350000 -a "$gnu_digits" -d "$src" "$work/gnu/src.bin."
  warm "$work"/gnu/src.bin.*
  measure cat sh -c "cat '$work'/gnu/src.bin.* > '$work/out.bin'"; glued "$src" "$work/out.bin"
  rm -f "$work"/gnu/*
  drop_set; warm "$src"
  measure q-split-plain "$cli" split --no-checksum --no-sync "${no_recovery[@]}" "$src"
  warm $(pieces)
  measure q-glue-plain "$cli" glue --no-sync "$src.tem" "$work/out.bin"; glued "$src" "$work/out.bin"

  drop_set; warm "$src"
  measure q-split "$cli" split --no-sync "${no_recovery[@]}" "$src"
  warm $(pieces)
  measure sha256sum-pieces sh -c "cd '$work/q' && sha256sum src.bin.[0-9]*"
  warm $(pieces)
  measure q-verify "$cli" verify "$src.tem"
  warm $(pieces)
  measure q-glue "$cli" glue --no-sync "$src.tem" "$work/out.bin"; glued "$src" "$work/out.bin"
  drop_set
}

section_recovery() {
  supports --recovery || { echo "recovery: this quorvel-cli writes no recovery data; skipped"; return; }
  drop_set; warm "$src"
  measure q-split-norec "$cli" split --no-sync --recovery=0 "$src"
  drop_set; warm "$src"
  measure q-split-rec "$cli" split --no-sync "$src"
  warm "$work"/q/src.bin.*
  measure q-glue-whole "$cli" glue --no-sync "$src.tem" "$work/out.bin"; glued "$src" "$work/out.bin"
  # A piece from the middle of the set.
  local lost; lost=$work/q/src.bin.$(printf '%03d' $(( (size_mib * 1024 * 1024 + 1349999) / 1350000 / 2 )))
  mv "$lost" "$work/lost-piece"
  warm "$work"/q/src.bin.*
  measure q-glue-rebuild "$cli" glue --no-sync "$src.tem" "$work/out.bin"; glued "$src" "$work/out.bin"
  if supports repair; then
    measure q-repair "$cli" repair "$src.tem"
    cmp "$work/lost-piece" "$lost"
  fi
  rm -f "$work/lost-piece"
  drop_set
}

section_flushed() {
  rm -f "$work"/gnu/*; warm "$src"
  measure gnu-split-sync sh -c "split -b 1350000 -a $gnu_digits -d '$src' '$work/gnu/src.bin.' && sync"
  warm "$work"/gnu/src.bin.*
  measure cat-sync sh -c "cat '$work'/gnu/src.bin.* > '$work/out.bin' && sync"; glued "$src" "$work/out.bin"
  rm -f "$work"/gnu/*
  drop_set; warm "$src"
  measure q-split-sync "$cli" split "${no_recovery[@]}" "$src"
  # Flushed without checksums, which GNU split does not make either: what
  # the flushing costs beside the same work.
  drop_set; warm "$src"
  measure q-split-sync-plain "$cli" split --no-checksum "${no_recovery[@]}" "$src"
  # The same split not flushed: how much of the flushed split the flushing
  # costs, and how close to GNU split && sync it could come were flushing free.
  drop_set; warm "$src"
  measure q-split-unflushed "$cli" split --no-sync "${no_recovery[@]}" "$src"
  warm $(pieces)
  measure q-glue-sync "$cli" glue "$src.tem" "$work/out.bin"; glued "$src" "$work/out.bin"
  drop_set
}

section_streams() {
  supports --name= || { echo "streams: this quorvel-cli cannot split a stream; skipped"; return; }
  rm -f "$work"/gnu/*; warm "$src"
  measure gnu-split-pipe sh -c "cat '$src' | split -b 1350000 -a $gnu_digits -d - '$work/gnu/src.bin.'"
  rm -f "$work"/gnu/*
  drop_set; warm "$src"
  measure q-split-pipe-plain sh -c "cat '$src' | '$cli' split --no-checksum --no-sync ${no_recovery[*]} --name='$src' -"
  drop_set; warm "$src"
  measure q-split-file sh -c "'$cli' split --no-sync ${no_recovery[*]} '$src'"
  drop_set; warm "$src"
  measure q-split-pipe sh -c "cat '$src' | '$cli' split --no-sync ${no_recovery[*]} --name='$src' -"
  if supports --recovery; then
    # The same with the default recovery data, as a split makes it.
    drop_set; warm "$src"
    measure q-split-file-rec "$cli" split --no-sync "$src"
    drop_set; warm "$src"
    measure q-split-pipe-rec sh -c "cat '$src' | '$cli' split --no-sync --name='$src' -"
  fi
  warm $(pieces)
  measure q-glue-file "$cli" glue --no-sync "$src.tem" "$work/out.bin"; glued "$src" "$work/out.bin"
  warm $(pieces)
  measure q-glue-pipe sh -c "'$cli' glue '$src.tem' - > /dev/null"
  "$cli" glue "$src.tem" - 2> /dev/null | cmp "$src" -
  drop_set
}

section_small() {
  local small=$work/q/small.bin count size
  ln -f "$src" "$small"
  for count in 16384 32767; do
    size=$(( (size_mib * 1024 * 1024 + count - 1) / count ))
    drop_set; warm "$src"
    "$cli" split --no-sync --piece-size="$size" "${no_recovery[@]}" "$small" > /dev/null
    warm "$work"/q/small.bin.*
    measure "cat-file-$count" sh -c "cat '$src' > '$work/out.bin'"; glued "$src" "$work/out.bin"
    # What opening and reading that many files costs by itself: cat of the
    # pieces as they are (headers too), no checks.
    warm "$work"/q/small.bin.*
    measure "cat-pieces-$count" sh -c "cat '$small'.[0-9]* > '$work/out.bin'"; rm -f "$work/out.bin"
    mv "$small.sha256" "$work/small.sha256"
    warm "$work"/q/small.bin.*
    measure "q-glue-plain-$count" "$cli" glue --no-sync "$small.tem" "$work/out.bin"; glued "$src" "$work/out.bin"
    mv "$work/small.sha256" "$small.sha256"
    warm "$src"
    measure "openssl-$count" openssl dgst -sha256 "$src"
    warm "$work"/q/small.bin.*
    measure "q-verify-$count" "$cli" verify "$small.tem"
    warm "$work"/q/small.bin.*
    measure "q-glue-$count" "$cli" glue --no-sync "$small.tem" "$work/out.bin"; glued "$src" "$work/out.bin"
  done
  drop_set; rm -f "$small"
}

sparse_note=""
section_sparse() {
  local sparse=$work/q/sparse.bin
  rm -f "$sparse"*
  truncate -s 3G "$sparse"
  # 12 MiB of data in twelve islands spread over the file.
  for island in $(seq 0 11); do
    head -c 1048576 /dev/urandom | dd of="$sparse" bs=1M seek=$((island * 256)) conv=notrunc status=none
  done
  measure cp-sparse cp --sparse=auto "$sparse" "$work/cp-out.bin"
  local cp_used; cp_used=$(used_mib "$work/cp-out.bin"); rm -f "$work/cp-out.bin"
  measure q-split-sparse "$cli" split --no-sync "${no_recovery[@]}" "$sparse"
  local pieces_used; pieces_used=$(used_mib "$sparse".[0-9]*)
  measure q-glue-sparse "$cli" glue --no-sync "$sparse.tem" "$work/out.bin"
  local out_used; out_used=$(used_mib "$work/out.bin")
  glued "$sparse" "$work/out.bin"
  sparse_note="sparse 3 GiB file with 12 MiB of data: source uses $(used_mib "$sparse") MiB, cp --sparse=auto $cp_used MiB, the pieces $pieces_used MiB, the glued file $out_used MiB"
  rm -f "$sparse"*
}

cold_note=""
section_cold() {
  can_drop_caches || { cold_note="cold: the page cache cannot be dropped here (not root); skipped"; return; }
  rm -f "$work"/gnu/*; cold
  measure gnu-split-cold split -b 1350000 -a "$gnu_digits" -d "$src" "$work/gnu/src.bin."
  cold
  measure cat-cold sh -c "cat '$work'/gnu/src.bin.* > '$work/out.bin'"; glued "$src" "$work/out.bin"
  rm -f "$work"/gnu/*
  drop_set; cold
  measure q-split-cold "$cli" split --no-checksum --no-sync "${no_recovery[@]}" "$src"
  cold
  measure q-glue-cold "$cli" glue --no-sync "$src.tem" "$work/out.bin"; glued "$src" "$work/out.bin"
  drop_set; cold
  measure openssl-cold openssl dgst -sha256 "$src"
  drop_set; cold
  measure q-split-checksums-cold "$cli" split --no-sync "${no_recovery[@]}" "$src"
  cold
  measure q-verify-cold "$cli" verify "$src.tem"
  drop_set
}

par2_note=""
section_par2() {
  command -v par2 > /dev/null || { par2_note="par2: not installed; skipped"; return; }
  supports repair || { par2_note="par2: this quorvel-cli cannot repair; skipped"; return; }
  local set=$work/p/set.bin
  mkdir -p "$work/p"; rm -f "$work"/p/*
  head -c $((256 * 1024 * 1024)) "$src" > "$set"
  # The same redundancy on the same pieces: 3 % of the blocks, a block a piece.
  "$cli" split --no-sync --recovery=0 "$set" > /dev/null
  measure par2-create sh -c "cd '$work/p' && par2 c -q -q -s1350016 -r3 set.par2 set.bin.[0-9]*"
  mv "$set.050" "$work/lost-piece"
  measure par2-repair sh -c "cd '$work/p' && par2 r -q -q set.par2"
  cmp "$work/lost-piece" "$set.050"
  rm -f "$work"/p/*.par2 "$set".[0-9]* "$set.tem" "$set.sha256"
  measure q-split-par2-shape "$cli" split --no-sync --recovery=3 "$set"
  measure q-split-par2-shape-norec "$cli" split --no-sync --recovery=0 "$set"
  "$cli" split --no-sync --recovery=3 "$set" > /dev/null
  mv "$set.050" "$work/lost-piece"
  # par2 leaves its files to the page cache, so the repair does too.
  measure q-repair-par2-shape "$cli" repair --no-sync "$set.tem"
  cmp "$work/lost-piece" "$set.050"
  # The recovery data made alone for a set that has it, as par2 c makes its
  # own: every recovery file but the first removed, and written again by a
  # repair, which checks every piece (as par2 c hashes every block) as it
  # computes every block.
  find "$work/p" -name 'set.bin.rec[0-9]*' ! -name 'set.bin.rec000' -delete
  measure q-recovery-par2-shape "$cli" repair --no-sync "$set.tem"
  "$cli" verify "$set.tem" > /dev/null
  rm -rf "$work/p" "$work/lost-piece"
}

section_reads() {
  supports --recovery || { reads_note="reads: this quorvel-cli writes no recovery data; skipped"; return; }
  drop_set; "$cli" split --no-sync "$src" > /dev/null
  warm "$work"/q/src.bin.*
  measure q-glue-whole-reads "$cli" glue --no-sync "$src.tem" "$work/out.bin"; glued "$src" "$work/out.bin"
  # One byte of a piece from the middle of the set changed.
  local damaged; damaged=$work/q/src.bin.$(printf '%03d' $(( (size_mib * 1024 * 1024 + 1349999) / 1350000 / 2 )))
  printf '\xff' | dd of="$damaged" bs=1 seek=5000 conv=notrunc status=none
  warm "$work"/q/src.bin.*
  measure q-glue-damaged "$cli" glue --no-sync "$src.tem" "$work/out.bin"; glued "$src" "$work/out.bin"
  if [ -z "$reads_line" ] && command -v strace > /dev/null; then
    # A file per thread (-ff), so that no call is split across lines.
    mkdir -p "$work/trace"
    strace -ff -y -qq -e trace=read,pread64,write,pwrite64 -o "$work/trace/t" \
      "$cli" glue --no-sync "$src.tem" "$work/out.bin" > /dev/null
    glued "$src" "$work/out.bin"
    cat "$work"/trace/t.* > "$work/reads.trace"; rm -rf "$work/trace"
    reads_line=$(python3 "$(dirname "$0")/count_reads.py" "$work/reads.trace" "$(stat -c %s "$src")" \
      "$(du -cb "$work"/q/src.bin.[0-9]* | tail -1 | cut -f1)")
  fi
  drop_set
}

reads_line=""
for run in $(seq "$runs"); do
  echo "run $run of $runs"
  for section in $sections; do "section_$section"; done
done

median() { sort -n | awk '{v[NR]=$1} END {if (NR) print (NR % 2) ? v[(NR+1)/2] : (v[NR/2] + v[NR/2+1]) / 2}'; }
declare -A wall rss flushes
for name in "${measured[@]}"; do
  wall[$name]=$(awk '{print $1}' "$work/$name.log" | median)
  rss[$name]=$(awk '{print $2}' "$work/$name.log" | median)
  flushes[$name]=$(awk '$3 != "-" {print $3}' "$work/$name.log" | median)
done

echo
echo "${size_mib} MiB file, median of $runs runs (every run: wall seconds; the disk's cache flushes meanwhile, by anyone)"
for name in "${measured[@]}"; do
  printf '  %-26s %s  flushes: %s\n' "$name" "$(awk '{printf "%s ", $1}' "$work/$name.log")" "$(awk '{printf "%s ", $3}' "$work/$name.log")"
done
printf '%-28s %10s %14s %8s\n' tool "wall (s)" "peak RSS (MiB)" flushes
for name in "${measured[@]}"; do
  printf '%-28s %10.3f %14.1f %8s\n' "$name" "${wall[$name]}" "$(awk -v k="${rss[$name]}" 'BEGIN {print k / 1024}')" \
    "${flushes[$name]:--}"
done

# ratio A B TEXT TARGET: A's median over B's, when both were measured.
ratio() {
  [[ -n "${wall[$1]:-}" && -n "${wall[$2]:-}" ]] || return 0
  printf '%-58s %6s  %s\n' "$3" "$(awk -v a="${wall[$1]}" -v b="${wall[$2]}" 'BEGIN {printf "%.2f", (b > 0) ? a / b : 0}')" "$4"
}
# memory NAME TEXT TARGET
memory() {
  [[ -n "${rss[$1]:-}" ]] || return 0
  printf '%-58s %6s  %s\n' "$2" "$(awk -v k="${rss[$1]}" 'BEGIN {printf "%.1f", k / 1024}')" "$3"
}
echo
ratio q-split-plain gnu-split "split / GNU split (no checksums, no sync)" "(target <= 0.9)"
ratio q-glue-plain cat "glue / cat (no checksums, no sync)" "(target <= 1.0)"
ratio q-split openssl "split with checksums / openssl dgst" "(target <= 1.3)"
ratio q-glue openssl "glue with checksums / openssl dgst" "(target <= 1.3)"
ratio q-verify openssl "verify / openssl dgst" "(target <= 0.7)"
ratio q-split-rec q-split-norec "split with default recovery / without" "(target <= 1.3)"
ratio q-glue-rebuild q-glue-whole "glue rebuilding a lost piece / glue of the whole set" "(target <= 1.5)"
[[ -n "${wall[q-repair]:-}" ]] && printf '%-58s %6s  %s\n' "repair of one lost piece (s)" "${wall[q-repair]}" "(target < 2)"
ratio q-split-sync gnu-split-sync "split (flushed) / GNU split && sync" "(target <= 1.1)"
ratio q-split-sync-plain gnu-split-sync "split (flushed, no checksums) / GNU split && sync" "(target <= 1.1)"
ratio q-split-sync q-split-unflushed "split (flushed) / the same split not flushed" ""
ratio q-split-unflushed gnu-split-sync "split not flushed / GNU split && sync (the floor)" ""
ratio q-glue-sync cat-sync "glue (flushed) / cat && sync" ""
# flush_count NAME PEER TEXT: the disk's cache flushes during each, medians.
flush_count() {
  [[ -n "${flushes[$1]:-}" && -n "${flushes[$2]:-}" ]] || return 0
  printf '%-58s %6s  %s\n' "$3" "${flushes[$1]} : ${flushes[$2]}" "(target: as few as the peer's)"
}
flush_count q-split-sync gnu-split-sync "disk cache flushes: split (flushed) : GNU split && sync"
flush_count q-split-sync-plain gnu-split-sync "disk cache flushes: split (flushed, no checksums) : GNU"
flush_count q-glue-sync cat-sync "disk cache flushes: glue (flushed) : cat && sync"
ratio q-split-pipe-plain gnu-split-pipe "split of a pipe / GNU split of a pipe (no checksums)" "(target <= 1.1)"
ratio q-split-pipe q-split-file "split of a pipe / split of the file (checksums)" "(target <= 1.1)"
ratio q-split-pipe-rec q-split-file-rec "split of a pipe / split of the file (checksums, recovery)" "(target <= 1.1)"
ratio q-glue-pipe q-glue-file "glue to a pipe / glue to a file" "(target <= 1.2)"
for count in 16384 32767; do
  ratio "q-glue-plain-$count" "cat-file-$count" "glue of $count pieces (no checksums) / cat of the file" "(target <= 1.1)"
  ratio "q-glue-plain-$count" "cat-pieces-$count" "glue of $count pieces (no checksums) / cat of the pieces" ""
  ratio "cat-pieces-$count" "cat-file-$count" "cat of $count pieces / cat of the file (the cost of the files)" ""
  ratio "q-verify-$count" "openssl-$count" "verify of $count pieces / openssl dgst" "(target <= 0.7)"
  memory "q-glue-$count" "peak RSS of a verifying glue of $count pieces (MiB)" "(target <= 16)"
done
ratio q-split-cold gnu-split-cold "cold cache: split / GNU split" ""
ratio q-glue-cold cat-cold "cold cache: glue / cat" ""
ratio q-verify-cold openssl-cold "cold cache: verify / openssl dgst" ""
ratio par2-create q-split-par2-shape "par2 c / quorvel split with recovery (256 MiB, 3 %)" "(also writes the pieces)"
ratio par2-create q-recovery-par2-shape "par2 c / quorvel repair writing all recovery files but one" "(target >= 10)"
ratio par2-repair q-repair-par2-shape "par2 r / quorvel repair (one piece lost)" "(target >= 10)"
ratio q-glue-damaged q-glue-whole-reads "glue rebuilding a damaged piece / glue of the whole set" "(target <= 1.5)"
[ -n "$reads_line" ] && echo "glue rebuilding a damaged piece: $reads_line"
for note in "$sparse_note" "$cold_note" "$par2_note" "${reads_note:-}"; do [ -n "$note" ] && echo "$note"; done
most=0
for name in "${measured[@]}"; do
  [[ $name == q-* ]] && (( rss[$name] > most )) && most=${rss[$name]}
done
echo "largest peak RSS of quorvel-cli: $(awk -v k="$most" 'BEGIN {printf "%.1f", k / 1024}') MiB (target <= 16 without recovery data, <= 64 with)"
