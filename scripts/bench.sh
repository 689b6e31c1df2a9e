#!/usr/bin/env bash
# Times the four programs against a floor that does their own I/O, with
# every contender paired with them round by round, and prints Markdown
# tables, ending with the targets and the figures as measured.
#
# The floor (same_io_c, same_io_db, bench/same_io.cpp) is a program's
# whole run and its listing loop with the layout left out: the same
# checks, the same reservation policy on each file system, the same reads
# in the same blocks, the listing's number of bytes in the same writes.
# The writer of zeros (write_zeros) is a second column: it reads nothing,
# and reserves the listing's length where the programs do (not on tmpfs).
#
# New file of 64 MiB of random input, on the work directory's file system
# (ext4 here) and on a tmpfs, each with two inputs of the same bytes, one
# written by dd bs=1M, one by head -c. Each run writes a new file, in one
# of two ways, each labelled: right after a free (every output removed
# right before the run, untimed), or after a pause (every output removed,
# then BINLIST_BENCH_PAUSE seconds, 5 unless told, before the run; RAWARRAY,
# its floor and write_zeros alone, in fewer rounds, on the dd input). In
# every round each command runs once, the round starting one command
# later than the one before and stepping through the commands by a
# stride that changes from round to round, so that no command always
# follows the same one. xxd -i and busybox's xxd -i (where the
# installed busybox has it) run in the first rounds of ext4, dd input,
# paired with the programs in the same rounds.
#
# Small inputs: 14 bytes and 4 KiB, each into a new file, in five times as
# many rounds, the release-static and release (dynamically linked, as the
# Debian package) programs against a static exit (exit_only of the preset
# bench-static, whose settings are release-static's) and /bin/true, with
# the count of system calls of each (strace -f -c, where strace works).
#
# Every time is wall time per run and CPU time as the sum of user and
# system (timed_run): the kernel counts the two apart in ticks, but their
# sum exactly. Medians, with min..max over the rounds; ratios are taken
# round by round, then their median and min..max.
#
# Also: over an existing file (ext4); peak resident size from 1 B to
# 1 GiB (the 1 GiB input a sparse file, the output a private null device
# node); every row layout's listing against the scalar layout's; where
# strace and perf work, the writes of a program and where its time goes.
#
# tmpfs: BINLIST_BENCH_TMPFS names a directory on a tmpfs; unset, a private
# tmpfs is mounted inside the work directory for the run, where this user
# may mount one; where neither, the tmpfs rounds are left out, saying so.
#
# Where strace works here: the system calls of a 14-byte run beside its
# input and onto tmpfs.
#
# Usage: scripts/bench.sh [--quick] [ROUNDS]   (default 15; --quick 5,
#   with fewer paused and peer rounds and no 1 GiB input)
#   BINLIST_BENCH_DIR: where its work directory is made (build/bench unless
#   told); the directory itself is left as it was.
#   BINLIST_BENCH_BASELINE: a directory with RAWARRAY and RAWDBLST of
#   another build, timed in the same rounds (ext4, dd input, after a free;
#   small inputs) for a paired comparison.
# Pinned to some cores: taskset -c 0,1 scripts/bench.sh
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/need.sh
want_build_tools
want xxd xxd
want_file /usr/include/benchmark/benchmark.h libbenchmark-dev
provide

QUICK=''
if [ "${1:-}" = --quick ]; then QUICK=1; shift; fi
ROUNDS=${1:-$([ -n "$QUICK" ] && echo 5 || echo 15)}
[ "$ROUNDS" -ge 3 ] 2>/dev/null || { echo "bench.sh: at least 3 rounds" >&2; exit 2; }
SMALLROUNDS=$((5 * ROUNDS))
PAUSE=${BINLIST_BENCH_PAUSE:-5}
if [ -n "$QUICK" ]; then PAUSEROUNDS=2 PEERROUNDS=2; else PAUSEROUNDS=5 PEERROUNDS=5; fi
for preset in bench bench-sse2 release release-static; do
  cmake --preset $preset >/dev/null
  cmake --build --preset $preset -j6 >/dev/null
done
cmake --preset bench-static >/dev/null
cmake --build --preset bench-static -j6 --target exit_only >/dev/null
BIN=$PWD/build/bench/programs
SSE2=$PWD/build/bench-sse2/programs
PKG=$PWD/build/release/programs
STATIC=$PWD/build/release-static/programs
TOOLS=$PWD/build/bench/bench
TIMED=$TOOLS/timed_run
EXIT_STATIC=$PWD/build/bench-static/bench/exit_only
BASE=${BINLIST_BENCH_BASELINE:-}
if [ -n "$BASE" ] && ! { [ -x "$BASE/RAWARRAY" ] && [ -x "$BASE/RAWDBLST" ]; }; then
  echo "bench.sh: no RAWARRAY and RAWDBLST in $BASE" >&2; exit 2
fi
# The peers: xxd -i, and busybox's where it has one.
BUSYBOX_NOTE=''
if ! command -v busybox >/dev/null; then
  BUSYBOX_NOTE="no busybox installed"
elif ! busybox --list 2>/dev/null | grep -qx xxd; then
  BUSYBOX_NOTE="the installed busybox has no xxd"
elif ! busybox xxd -i </dev/null >/dev/null 2>&1; then
  BUSYBOX_NOTE="the installed busybox's xxd has no -i"
fi

# The files go in a new directory of their own, removed on exit.
parent=${BINLIST_BENCH_DIR:-$PWD/build/bench}
mkdir -p "$parent"
W=$(mktemp -d "$parent/bench-work.XXXXXX")
MOUNTED='' T=''
cleanup() {
  if [ -n "$MOUNTED" ]; then umount "$MOUNTED" || true; fi
  [ -z "$T" ] || [ -n "$MOUNTED" ] || rm -rf "$T"
  [ -n "${BINLIST_BENCH_KEEP:-}" ] || rm -rf "$W"
}
trap cleanup EXIT
fstype() { df --output=fstype "$1" | tail -n 1; }
load() { cut -d' ' -f1 /proc/loadavg; }

TMPFS_NOTE=''
if [ -n "${BINLIST_BENCH_TMPFS:-}" ]; then
  T=$(mktemp -d "$BINLIST_BENCH_TMPFS/bench-work.XXXXXX")
elif mkdir "$W/tmpfs" && mount -t tmpfs -o size=2g,mode=0700 binlist-bench "$W/tmpfs" 2>/dev/null; then
  MOUNTED=$W/tmpfs T=$W/tmpfs
else
  TMPFS_NOTE="no tmpfs: BINLIST_BENCH_TMPFS is unset and this user cannot mount one"
fi
if [ -n "$T" ] && [ "$(fstype "$T")" != tmpfs ]; then
  echo "bench.sh: $T is on $(fstype "$T"), not on a tmpfs" >&2; exit 2
fi

# The inputs of a directory: the 64 MiB of SOURCE and the executable of
# the same image behind a 32-byte header, each written by dd bs=1M (.dd)
# and by head -c (.head): make_inputs DIR SOURCE.
MIB64=$((64 << 20))
make_inputs() {
  local d=$1
  dd if="$2" of="$d/in.dd" bs=1M count=64 iflag=fullblock status=none
  { printf 'MZ\0\0\0\0\0\0\2\0'; head -c 22 /dev/zero; cat "$d/in.dd"; } |
    dd of="$d/exe.dd" bs=1M iflag=fullblock status=none
  head -c "$MIB64" "$d/in.dd" >"$d/in.head"
  head -c $((MIB64 + 32)) "$d/exe.dd" >"$d/exe.head"
}
make_inputs "$W" /dev/urandom
[ -z "$T" ] || make_inputs "$T" "$W/in.dd"

PROGS=(RAWARRAY RAWDBLST IMGARRAY IMGDBLST)
kind() { case $1 in RAW*) echo raw ;; *) echo exe ;; esac; }
notation() { case $1 in *ARRAY) echo c ;; *) echo db ;; esac; }
input() { case $1 in RAW*) echo in ;; *) echo exe ;; esac; }

# The commands of a part, by name, and the output of each: CMD[name] is
# the command line (words quoted for eval), OUT[name] the file it writes.
declare -A CMD OUT
# define_commands DIR WRITER: the commands of 64 MiB that read DIR's input
# written by WRITER (dd or head) and write in DIR.
define_commands() {
  local d=$1 w=$2 p in zflag=''
  [ "$(fstype "$d")" != tmpfs ] || zflag=-n
  for p in "${PROGS[@]}"; do
    in=$d/$(input "$p").$w
    OUT[$p]=$d/out.$p CMD[$p]=$(printf '%q ' "$BIN/$p" "$in" "${OUT[$p]}")
    OUT[floor.$p]=$d/out.floor.$p
    CMD[floor.$p]=$(printf '%q ' "$TOOLS/same_io_$(notation "$p")" "$(kind "$p")" "$in" "${OUT[floor.$p]}")
    OUT[zeros.$p]=$d/out.zeros.$p
    CMD[zeros.$p]=$(printf '%q ' "$TOOLS/write_zeros" $zflag "${OUT[zeros.$p]}" "${LENGTH[$p]}")
  done
  for p in RAWARRAY RAWDBLST; do
    OUT[sse2.$p]=$d/out.sse2.$p CMD[sse2.$p]=$(printf '%q ' "$SSE2/$p" "$d/in.$w" "${OUT[sse2.$p]}")
    [ -z "$BASE" ] || { OUT[base.$p]=$d/out.base.$p CMD[base.$p]=$(printf '%q ' "$BASE/$p" "$d/in.$w" "${OUT[base.$p]}"); }
  done
  OUT[xxd]=$d/out.xxd CMD[xxd]=$(printf '%q ' xxd -i "$d/in.$w" "${OUT[xxd]}")
  OUT[busybox]=$d/out.busybox CMD[busybox]=$(printf '%q ' -o "${OUT[busybox]}" busybox xxd -i "$d/in.$w")
}
declare -A LENGTH
# Each floor writes its program's number of bytes (it fails where the
# file does not hold the listing's length), and, where strace works, makes
# its program's system calls, call for call.
FLOOR_CALLS=''
strace_counts() {  # strace_counts OUTFILE COMMAND...: "calls name" lines of one run
  local out=$1; shift
  strace -f -c -o "$out" "$@" >/dev/null && awk 'NF >= 5 && $NF != "total" && $1 != "%" && $1 !~ /^-/ { print $4, $NF }' "$out" | sort
}
for p in "${PROGS[@]}"; do
  in=$W/$(input "$p").dd
  "$BIN/$p" "$in" "$W/out.$p" >/dev/null
  LENGTH[$p]=$(stat -c %s "$W/out.$p")
  "$TOOLS/same_io_$(notation "$p")" "$(kind "$p")" "$in" "$W/out.floor.$p" >/dev/null
  [ "$(stat -c %s "$W/out.floor.$p")" = "${LENGTH[$p]}" ] || { echo "bench.sh: the floor of $p writes another length" >&2; exit 1; }
  if command -v strace >/dev/null && strace -o /dev/null true 2>/dev/null; then
    rm -f "$W"/out.*
    a=$(strace_counts "$W/calls" "$BIN/$p" "$in" "$W/out.$p")
    b=$(strace_counts "$W/calls" "$TOOLS/same_io_$(notation "$p")" "$(kind "$p")" "$in" "$W/out.floor.$p")
    [ "$a" = "$b" ] || FLOOR_CALLS+="$p's floor makes other system calls than $p; "
  else
    FLOOR_CALLS="not compared (strace does not work here); "
  fi
done
rm -f "$W"/out.*
FLOOR_CALLS=${FLOOR_CALLS:-"every floor makes its program's system calls, call for call (strace -f -c); "}

# run_one FILE ROUND NAME: runs the command NAME once and appends
# "round name wall cpu peak" to FILE.
run_one() {
  local line
  eval "line=\$(\"\$TIMED\" ${CMD[$3]})" || { echo "bench.sh: $3 failed: ${CMD[$3]}" >&2; exit 1; }
  echo "$2 $3 $line" >>"$1"
}
# round_order ROUND NAME...: the names in the order of round ROUND: it
# starts ROUND names on, and steps through them by a stride prime to
# their count that changes from round to round, so that each command
# comes first in turn and follows another one each round (a run right
# after a peer's run of seconds can be as slow as one after a pause).
ORDER=()
round_order() {
  local r=$1 n k s strides=()
  shift
  n=$#
  for ((s = 1; s <= n; s++)); do
    local a=$s b=$n t
    while ((b > 0)); do t=$((a % b)) a=$b b=$t; done
    ((a == 1)) && strides+=("$s")
  done
  s=${strides[r % ${#strides[@]}]}
  local names=("$@")
  ORDER=()
  for ((k = 0; k < n; k++)); do ORDER+=("${names[(r + k * s) % n]}"); done
}
# rounds FILE ROUNDS MODE EXTRA NAME...: ROUNDS rounds of the named
# commands, in the order of round_order; the first EXTRA rounds
# also run the peers (xxd, and busybox's where it has one). MODE free:
# every output of the part is removed right before each run; pause: and
# then PAUSE seconds go by.
rounds() {
  local file=$1 n=$2 mode=$3 extra=$4 r k names
  shift 4
  : >"$file"
  for ((r = 0; r < n; r++)); do
    names=("$@")
    if [ "$r" -lt "$extra" ]; then
      names+=(xxd)
      [ -n "$BUSYBOX_NOTE" ] || names+=(busybox)
    fi
    round_order "$r" "${names[@]}"
    for k in "${ORDER[@]}"; do
      rm -f -- "${OUT[@]}"
      [ "$mode" = free ] || sleep "$PAUSE"
      run_one "$file" "$r" "$k"
    done
  done
  rm -f -- "${OUT[@]}"
}

# Statistics over a part's file of "round name wall cpu peak" lines.
med() {  # stdin: numbers; "median min max"
  sort -g | awk '{ v[NR] = $1 } END { if (NR == 0) { print "nan nan nan"; exit }
    m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2; print m, v[1], v[NR] }'
}
col() { awk -v n="$2" -v c="$3" '$2 == n { print $c }' "$1" | med; }  # col FILE NAME COLUMN (3 wall, 4 cpu, 5 peak)
# ratio FILE A B [COLUMN]: A's over B's, round by round; "median min max".
ratio() {
  awk -v a="$2" -v b="$3" -v c="${4:-3}" '$2 == a { t[$1] = $c } $2 == b { u[$1] = $c }
    END { for (r in t) if ((r in u) && u[r] > 0) print t[r] / u[r] }' "$1" | med
}
# diff_ms FILE A B: A's wall time less B's, round by round, in ms.
diff_ms() {
  awk -v a="$2" -v b="$3" '$2 == a { t[$1] = $3 } $2 == b { u[$1] = $3 }
    END { for (r in t) if (r in u) print (t[r] - u[r]) * 1000 }' "$1" | med
}
count() { awk -v n="$2" '$2 == n' "$1" | wc -l; }
ms() { awk '{ printf "%.1f ms (%.1f..%.1f)", $1 * 1000, $2 * 1000, $3 * 1000 }'; }
ms2() { awk '{ printf "%.2f ms (%.2f..%.2f)", $1 * 1000, $2 * 1000, $3 * 1000 }'; }
x3() { awk '{ printf "%.3f (%.3f..%.3f)", $1, $2, $3 }'; }
x0() { awk '{ printf "%.0f (%.0f..%.0f)", $1, $2, $3 }'; }
d1() { awk '{ printf "%.1f ms (%.1f..%.1f)", $1, $2, $3 }'; }
first() { cut -d' ' -f1; }

STARTED=$(date -u '+%F %H:%M UTC')
NEWNAMES=()
for p in "${PROGS[@]}"; do NEWNAMES+=("$p" "floor.$p" "zeros.$p"); done
EXTRAS=(sse2.RAWARRAY sse2.RAWDBLST)
[ -z "$BASE" ] || EXTRAS+=(base.RAWARRAY base.RAWDBLST)
PAUSENAMES=(RAWARRAY floor.RAWARRAY zeros.RAWARRAY)
# The parts: name, directory, input writer, mode, rounds, peer rounds.
PARTS=("ext4.dd.free $W dd free $ROUNDS $PEERROUNDS" "ext4.head.free $W head free $ROUNDS 0"
  "ext4.dd.pause $W dd pause $PAUSEROUNDS 0")
[ -z "$T" ] || PARTS+=("tmpfs.dd.free $T dd free $ROUNDS 0" "tmpfs.head.free $T head free $ROUNDS 0"
  "tmpfs.dd.pause $T dd pause $PAUSEROUNDS 0")
declare -A LOAD
for part in "${PARTS[@]}"; do
  read -r name d w mode n extra <<<"$part"
  CMD=() OUT=()
  define_commands "$d" "$w"
  names=("${NEWNAMES[@]}")
  [ "$mode" = pause ] && names=("${PAUSENAMES[@]}")
  [ "$name" != ext4.dd.free ] || names+=("${EXTRAS[@]}")
  LOAD[$name]="$(load) to"
  rounds "$W/new.$name" "$n" "$mode" "$extra" "${names[@]}"
  LOAD[$name]+=" $(load)"
done

# Over an existing file: each program and its floor write over their own
# output of the round before.
CMD=() OUT=()
define_commands "$W" dd
for p in "${PROGS[@]}"; do "$BIN/$p" "$W/$(input "$p").dd" "${OUT[$p]}" >/dev/null; cp "${OUT[$p]}" "${OUT[floor.$p]}"; done
LOAD[over]="$(load) to"
: >"$W/over"
for ((r = 0; r < ROUNDS; r++)); do
  names=()
  for p in "${PROGS[@]}"; do names+=("$p" "floor.$p"); done
  round_order "$r" "${names[@]}"
  for k in "${ORDER[@]}"; do run_one "$W/over" "$r" "$k"; done
done
LOAD[over]+=" $(load)"
rm -f -- "${OUT[@]}"

# Small inputs, each into a new file.
head -c 14 "$W/in.dd" >"$W/in14b"
head -c 4096 "$W/in.dd" >"$W/in4k"
CMD=() OUT=()
SMALLNAMES=(exit_only true)
CMD[exit_only]=$(printf '%q ' "$EXIT_STATIC") CMD[true]=$(printf '%q ' /bin/true)
VARIANTS=(static pkg)
[ -z "$BASE" ] || VARIANTS+=(base)
declare -A DIROF=([static]=$STATIC [pkg]=$PKG [base]=$BASE)
declare -A BUILDNAME=([static]="release-static" [pkg]="release (as the package)" [base]="baseline")
for v in "${VARIANTS[@]}"; do
  for p in RAWARRAY RAWDBLST; do
    for s in 14b 4k; do
      OUT[$v.$s.$p]=$W/small.$v.$s.$p
      CMD[$v.$s.$p]=$(printf '%q ' "${DIROF[$v]}/$p" "$W/in$s" "${OUT[$v.$s.$p]}")
      SMALLNAMES+=("$v.$s.$p")
    done
  done
done
LOAD[small]="$(load) to"
rounds "$W/small" "$SMALLROUNDS" free 0 "${SMALLNAMES[@]}"
LOAD[small]+=" $(load)"
# System calls of one run each (strace -f -c), where strace works.
declare -A CALLS
if command -v strace >/dev/null && strace -o /dev/null true 2>/dev/null; then
  for k in exit_only true static.14b.RAWARRAY static.14b.RAWDBLST pkg.14b.RAWARRAY pkg.14b.RAWDBLST; do
    rm -f "$W"/small.*
    eval "strace -f -c -o \"\$W/calls\" ${CMD[$k]}" >/dev/null
    CALLS[$k]=$(awk '$NF == "total" { print $4 }' "$W/calls")
  done
  STRACE_NOTE=''
else
  STRACE_NOTE="strace does not work here"
fi

# Peak resident size, 1 B to 1 GiB: the outputs go to a private null
# device node, the 1 GiB input is sparse.
printf 'MZ\0\0\0\0\0\0\2\0' >"$W/mzhead"; head -c 22 /dev/zero >>"$W/mzhead"
SIZES=(1 14 4096 1048576 "$MIB64")
[ -n "$QUICK" ] || SIZES+=($((1 << 30)))
head -c 1 "$W/in.dd" >"$W/mem.in.1"; cp "$W/in14b" "$W/mem.in.14"; cp "$W/in4k" "$W/mem.in.4096"
head -c 1048576 "$W/in.dd" >"$W/mem.in.1048576"; cp "$W/in.dd" "$W/mem.in.$MIB64"
[ -n "$QUICK" ] || truncate -s $((1 << 30)) "$W/mem.in.$((1 << 30))"
for s in "${SIZES[@]}"; do
  if [ "$s" -gt "$MIB64" ]; then cp "$W/mzhead" "$W/mem.exe.$s"; truncate -s $((s + 32)) "$W/mem.exe.$s"
  else cat "$W/mzhead" "$W/mem.in.$s" >"$W/mem.exe.$s"; fi
done
NULLDEV=$W/null
if mknod -m 0600 "$NULLDEV" c 1 3 2>/dev/null; then NULL_NOTE="a private null device node"; else
  NULLDEV=$W/mem.out NULL_NOTE="a file (no device node can be made here)"; fi
: >"$W/peaks"
for p in "${PROGS[@]}"; do
  for s in "${SIZES[@]}"; do
    [ "$NULLDEV" = "$W/null" ] || rm -f "$NULLDEV"
    echo "$p $s $("$TIMED" -o "$W/mem.stdout" "$BIN/$p" "$W/mem.$(input "$p").$s" "$NULLDEV" | cut -d' ' -f3)" >>"$W/peaks"
  done
done
rm -f "$W"/mem.*

# Report.
human() { awk -v s="$1" 'BEGIN { if (s >= 1073741824) printf "%g GiB", s / 1073741824;
  else if (s >= 1048576) printf "%g MiB", s / 1048576; else if (s >= 1024) printf "%g KiB", s / 1024; else printf "%d B", s }'; }
layout=$(grep -qw avx512vbmi /proc/cpuinfo && grep -qw avx512bw /proc/cpuinfo && echo "AVX-512 VBMI" ||
  { grep -qw avx2 /proc/cpuinfo && echo AVX2; } || { grep -qw ssse3 /proc/cpuinfo && echo SSSE3; } || echo SSE2)
echo "Machine: $(nproc) of $(nproc --all) cores for this run, $(awk -F': ' '/model name/ { print $2; exit }' /proc/cpuinfo);"
echo "the programs lay rows with $layout here (the SSE2 rows: the bench-sse2 build)."
echo "$ROUNDS rounds$([ -n "$QUICK" ] && echo " (--quick)"); medians, with min..max over the rounds; ratios round by round."
echo
describe() {  # describe PART
  local fs w mode
  IFS=. read -r fs w mode <<<"$1"
  [ "$fs" = ext4 ] && fs="$(fstype "$W") (the work directory)"
  [ "$w" = dd ] && w="dd bs=1M" || w="head -c"
  [ "$mode" = free ] && mode="right after a free" || mode="after a pause of $PAUSE s"
  echo "New file on $fs, input written by $w, $mode; load average ${LOAD[$1]}"
}
new_table() {  # new_table PART
  local f=$W/new.$1 c label p
  echo "$(describe "$1"):"
  echo
  echo "| program | time | same-I/O floor | to the floor | less the floor | write_zeros | to write_zeros | CPU | floor's CPU | runs |"
  echo "|---|---|---|---|---|---|---|---|---|---|"
  for c in "${PROGS[@]}" "${EXTRAS[@]}"; do
    [ "$(count "$f" "$c")" -gt 0 ] || continue
    p=${c#*.}
    case $c in sse2.*) label="$p, SSE2 layout" ;; base.*) label="$p, baseline" ;; *) label=$p ;; esac
    printf '| %s | %s | %s | %s | %s | %s | %s | %s | %s | %s |\n' "$label" \
      "$(col "$f" "$c" 3 | ms)" "$(col "$f" "floor.$p" 3 | ms)" "$(ratio "$f" "$c" "floor.$p" | x3)" \
      "$(diff_ms "$f" "$c" "floor.$p" | d1)" "$(col "$f" "zeros.$p" 3 | ms)" "$(ratio "$f" "$c" "zeros.$p" | x3)" \
      "$(col "$f" "$c" 4 | ms)" "$(col "$f" "floor.$p" 4 | ms)" "$(count "$f" "$c")"
  done
  echo
}
for part in "${PARTS[@]}"; do new_table "${part%% *}"; done
[ -n "$T" ] || { echo "New file on tmpfs: left out ($TMPFS_NOTE)."; echo; }
echo "write_zeros reserves the listing's length on $(fstype "$W") and not on tmpfs, as the programs do;"
echo "${FLOOR_CALLS%; }."
echo
F=$W/new.ext4.dd.free
echo "Peers, paired with the programs in the first $PEERROUNDS rounds above (ext4, dd input, after a free):"
echo
echo "| peer | time | to RAWARRAY | to RAWDBLST | to IMGARRAY | to IMGDBLST | to RAWARRAY's floor |"
echo "|---|---|---|---|---|---|---|"
for peer in xxd busybox; do
  label=$([ $peer = xxd ] && echo "xxd -i" || echo "busybox xxd -i")
  if [ $peer = busybox ] && [ -n "$BUSYBOX_NOTE" ]; then echo "| $label | skipped: $BUSYBOX_NOTE | | | | | |"; continue; fi
  printf '| %s | %s | %s | %s | %s | %s | %s |\n' "$label" "$(col "$F" $peer 3 | awk '{ printf "%.2f s (%.2f..%.2f)", $1, $2, $3 }')" \
    "$(ratio "$F" $peer RAWARRAY | x0)" "$(ratio "$F" $peer RAWDBLST | x0)" "$(ratio "$F" $peer IMGARRAY | x0)" \
    "$(ratio "$F" $peer IMGDBLST | x0)" "$(ratio "$F" $peer floor.RAWARRAY | x0)"
done
echo
echo "Over an existing file ($(fstype "$W"); each writes over its own output of the round before; load average ${LOAD[over]}):"
echo
echo "| program | time | same-I/O floor | to the floor | CPU | floor's CPU | CPU to the floor's |"
echo "|---|---|---|---|---|---|---|"
for p in "${PROGS[@]}"; do
  printf '| %s | %s | %s | %s | %s | %s | %s |\n' "$p" "$(col "$W/over" "$p" 3 | ms)" "$(col "$W/over" "floor.$p" 3 | ms)" \
    "$(ratio "$W/over" "$p" "floor.$p" | x3)" "$(col "$W/over" "$p" 4 | ms)" "$(col "$W/over" "floor.$p" 4 | ms)" \
    "$(ratio "$W/over" "$p" "floor.$p" 4 | x3)"
done
echo
S=$W/small
echo "Small inputs, each into a new file ($SMALLROUNDS rounds; load average ${LOAD[small]}):"
echo
echo "| program | build | 14 B | 14 B to a static exit | 14 B to /bin/true | 4 KiB | 4 KiB to a static exit | CPU, 14 B | system calls, 14 B |"
echo "|---|---|---|---|---|---|---|---|---|"
for p in RAWARRAY RAWDBLST; do
  for v in "${VARIANTS[@]}"; do
    printf '| %s | %s | %s | %s | %s | %s | %s | %s | %s |\n' "$p" "${BUILDNAME[$v]}" \
      "$(col "$S" "$v.14b.$p" 3 | ms2)" "$(ratio "$S" "$v.14b.$p" exit_only | x3)" "$(ratio "$S" "$v.14b.$p" true | x3)" \
      "$(col "$S" "$v.4k.$p" 3 | ms2)" "$(ratio "$S" "$v.4k.$p" exit_only | x3)" "$(col "$S" "$v.14b.$p" 4 | ms2)" \
      "${CALLS[$v.14b.$p]:-${STRACE_NOTE:-}}"
  done
done
echo "| exit_only | bench-static (release-static's settings) | $(col "$S" exit_only 3 | ms2) | | $(ratio "$S" exit_only true | x3) | | | $(col "$S" exit_only 4 | ms2) | ${CALLS[exit_only]:-${STRACE_NOTE:-}} |"
echo "| /bin/true | Debian's, dynamic | $(col "$S" true 3 | ms2) | | | | | $(col "$S" true 4 | ms2) | ${CALLS[true]:-${STRACE_NOTE:-}} |"
echo
echo "Peak resident size (wait4; output to $NULL_NOTE; the 1 GiB input sparse), KiB:"
echo
printf '| program |'; for s in "${SIZES[@]}"; do printf ' %s |' "$(human "$s")"; done; echo
printf '|---|'; for s in "${SIZES[@]}"; do printf -- '---|'; done; echo
for p in "${PROGS[@]}"; do
  printf '| %s |' "$p"; awk -v p="$p" '$1 == p { printf " %s |", $3 }' "$W/peaks"; echo
done
echo
echo "Every layout against the scalar layout, on 16 MiB (layout_check_c and _db):"
head -c $((16 << 20)) "$W/in.dd" >"$W/in16"
LAYOUTS_OK=1
for n in c db; do
  "$TOOLS/layout_check_$n" "$W/in16" >"$W/layouts.$n" || LAYOUTS_OK=0
  sed "s/^/  $n: /" "$W/layouts.$n"
done
for p in RAWARRAY RAWDBLST; do
  for d in "$BIN" "$SSE2" "$PKG" "$STATIC"; do
    "$d/$p" "$W/in16" "$W/same.$p.$(basename "$(dirname "$d")")" >/dev/null
  done
  for f in "$W/same.$p".*; do cmp -s "$f" "$W/same.$p.bench" || { echo "  $f differs"; LAYOUTS_OK=0; }; done
  rm -f "$W/same.$p".*
done
echo "  $([ "$LAYOUTS_OK" = 1 ] && echo "the listings of RAWARRAY and RAWDBLST of the builds bench, bench-sse2, release and release-static are identical" || echo "LAYOUTS DIFFER")"
echo
if [ -z "$STRACE_NOTE" ]; then
  strace -qq -e trace=write -e signal=none -o "$W/trace" "$BIN/RAWARRAY" "$W/in16" "$W/strace.c" >/dev/null
  echo "Writes of RAWARRAY to its output on 16 MiB (strace; count x bytes):" \
    "$(grep -v '^write([12],' "$W/trace" | sed -n 's/.* = \([0-9]*\)$/\1/p' | uniq -c |
      awk '{ printf "%s%s x %s", sep, $1, $2; sep = ", " }')."
  echo
else
  echo "Writes and system calls: left out ($STRACE_NOTE)."
  echo
fi
# What the questions about the two files cost a small run, in system
# calls: an output beside the input, where none walks beneath a file
# system, and one on tmpfs, where the device under each is looked at.
if command -v strace >/dev/null && strace -o /dev/null true 2>/dev/null; then
  head -c 14 "$W/in16" >"$W/in14"
  calls() {
    rm -f "$2"
    strace -qq -c -o "$W/count" "$BIN/RAWARRAY" "$1" "$2" >/dev/null
    awk '$NF == "total" { print $4 }' "$W/count"
  }
  echo "System calls of RAWARRAY on 14 bytes (strace -c): $(calls "$W/in14" "$W/calls.c") into a new file beside the input${T:+, $(calls "$W/in14" "$T/calls.c") into a new file on tmpfs}."
  rm -f "$W/calls.c" ${T:+"$T/calls.c"}
  echo
fi
# With no build-id cache, which perf keeps in the home directory.
if command -v perf >/dev/null && perf record -q -N -o "$W/perf.data" true >/dev/null 2>&1; then
  perf record -q -N -F 20000 -o "$W/perf.data" -- sh -c \
    "for i in 1 2 3 4 5; do rm -f $(printf %q "$W/perf.c"); $(printf '%q ' "$BIN/RAWARRAY" "$W/in.dd" "$W/perf.c") >/dev/null; done" \
    >/dev/null 2>&1
  report() {
    perf report -i "$W/perf.data" --comm RAWARRAY --percentage relative --no-children --stdio \
      -g none "$@" 2>/dev/null | awk '/^ +[0-9]/'
  }
  echo "Where RAWARRAY's time goes on 64 MiB, ext4, new file (perf, 5 runs; share of the samples):"
  report --sort sym | awk 'NR <= 8 { sub(/^ */, "  "); print }'
  copies=$(report --sort dso,sym |
    awk '/mem(cpy|move)/ && !/\[k\]/ { sub(/^ */, ""); gsub(/  +/, " "); printf "%s%s", sep, $0; sep = "; " }')
  echo "Copies in user space: ${copies:-none}."
  echo
else
  echo "Where the time goes: left out (perf does not work here)."
  echo
fi
echo "Writers alone (Google Benchmark, 16 MiB from a file in memory to /dev/null, each layout):"
for n in c db; do
  "$TOOLS/bench_$n" --benchmark_filter=16777216 2>/dev/null | awk '/Listing/ { print "  " $0 }'
done
echo
echo "Run from $STARTED to $(date -u '+%H:%M UTC')."
echo

# The targets, with the figures as measured.
worst() {  # stdin: "name median" lines; the largest median, and all of them (or the smallest with -r)
  sort -k2 -g ${1:+-r} | awk -v f="${2:-%.3f}" '{ all = all sep $1 " " sprintf(f, $2); sep = ", " }
    { if (NR == 1) w = $2 } END { printf f " (%s)", w, all }'
}
verdict() { awk -v m="$1" -v op="$2" -v t="$3" 'BEGIN { ok = (op == "<=") ? m <= t : m >= t; print ok ? "met" : "NOT met" }'; }
to_floor() {  # to_floor PART: the worst program's median ratio to its floor
  for p in "${PROGS[@]}"; do echo "$p $(ratio "$W/new.$1" "$p" "floor.$p" | first)"; done | worst r
}
echo "Targets (medians of the ratios, each round paired):"
echo
echo "| target | measured | verdict | load average |"
echo "|---|---|---|---|"
for part in "${PARTS[@]}"; do
  part=${part%% *}
  [ "$(count "$W/new.$part" IMGARRAY)" -gt 0 ] || continue
  m=$(to_floor "$part")
  if [ "${part#*.}" = dd.free ]; then main="<= 1.15" v=$(verdict "${m%% *}" "<=" 1.15); else main="(also)" v=''; fi
  echo "| 64 MiB, $(describe "$part" | sed 's/^New file on/new file,/; s/; load.*//'), to the same-I/O floor: $main | $m | $v | ${LOAD[$part]} |"
done
for part in ext4.dd.pause tmpfs.dd.pause; do
  [ -f "$W/new.$part" ] || continue
  m=$(echo "RAWARRAY $(ratio "$W/new.$part" RAWARRAY floor.RAWARRAY | first)" | worst r)
  echo "| 64 MiB, $(describe "$part" | sed 's/^New file on/new file,/; s/; load.*//'), to the same-I/O floor: (also) | $m | | ${LOAD[$part]} |"
done
[ -n "$T" ] || echo "| 64 MiB, new file on tmpfs | left out: $TMPFS_NOTE | | |"
m=$(for p in "${PROGS[@]}"; do echo "$p $(ratio "$F" xxd "$p" | first)"; done | worst '' '%.0f')
echo "| xxd -i to each program, paired (ext4, dd input): >= 50 | $m | $(verdict "${m%% *}" ">=" 50) | ${LOAD[ext4.dd.free]} |"
if [ -z "$BUSYBOX_NOTE" ]; then
  m=$(for p in "${PROGS[@]}"; do echo "$p $(ratio "$F" busybox "$p" | first)"; done | worst '' '%.0f')
  echo "| (busybox xxd -i, the same) | $m | | ${LOAD[ext4.dd.free]} |"
else
  echo "| (busybox xxd -i) | skipped: $BUSYBOX_NOTE | | |"
fi
m=$(for p in RAWARRAY RAWDBLST; do echo "$p $(ratio "$S" "static.14b.$p" exit_only | first)"; done | worst r)
echo "| 14 B, release-static to a static exit: <= 1.5 | $m | $(verdict "${m%% *}" "<=" 1.5) | ${LOAD[small]} |"
m=$(for p in RAWARRAY RAWDBLST; do echo "$p $(ratio "$S" "static.14b.$p" true | first)"; done | worst r)
echo "| (14 B, release-static to /bin/true) | $m | | ${LOAD[small]} |"
m=$(awk '{ if ($3 > max) max = $3; if (min == "" || $3 < min) min = $3 } END { printf "%d to %d KiB", min, max }' "$W/peaks")
echo "| peak resident size, $(human "${SIZES[0]}") to $(human "${SIZES[-1]}"): flat, < 3 MiB | $m | $(awk '{ if ($3 > x) x = $3 } END { print x < 3072 ? "met" : "NOT met" }' "$W/peaks") | |"
echo "| every layout's listing identical to the scalar layout's | $(grep -c identical "$W/layouts.c" "$W/layouts.db" | awk -F: '{ s += $2 } END { print s }') listings of 16 MiB compared | $([ "$LAYOUTS_OK" = 1 ] && echo met || echo "NOT met") | |"
