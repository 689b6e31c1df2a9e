#!/usr/bin/env bash
# Times the four programs on 64 MiB of random input, on ext4 and on tmpfs,
# against the kernel's own cost of the same writes (write_zeros, with the
# programs' reservation and without it), against their write floor and
# against xxd -i; times small inputs against /bin/true and against another
# build; measures peak memory; and checks that every row layout gives the
# scalar layout's listing. Prints Markdown tables, and at the end the
# targets with the ratios as measured and the load while they were.
#
# Input: 64 MiB from /dev/urandom, written in blocks of 1 MiB into a file
# on the file system of the outputs (an input written in small pieces
# reads up to 2.5 times slower), the same bytes on both file systems.
#
# New file (the case that counts): before every run each output is deleted,
# untimed and without sync. The kernel's own cost is one process
# (write_zeros) that makes the programs' own calls with no text to lay out
# and nothing to read: it reserves the listing's length (or, with -n, does
# not) and writes that many zeros in the programs' blocks. The floor is the
# faster of dd if=/dev/zero bs=1M and fallocate followed by dd
# conv=notrunc, writing a new file of the listing's length. A program, its
# floors and write_zeros alternate round by round, and each round starts
# with a different command. A round whose floor strays above twice the
# floor's median (this machine sometimes takes several times as long to
# fill fresh page-cache pages, for dd and the programs alike) is thrown
# out and said so. Over an existing file (ext4): each program and dd write
# over the output of the round before.
#
# tmpfs: BINLIST_BENCH_TMPFS names a directory on a tmpfs; unset, a private
# tmpfs is mounted inside the work directory for the run and unmounted at
# its end, where this user may mount one; where neither, the tmpfs rounds
# are left out, and the output says so.
#
# Small inputs: 14 bytes and 4 KiB, each into a new file, in 5 times as
# many rounds: the bench build's RAWARRAY and RAWDBLST, the release
# build's (dynamically linked, as the Debian package), the release-static
# build's, and /bin/true.
#
# Where strace and perf work here: the writes RAWARRAY makes on 16 MiB,
# the system calls of a 14-byte run beside its input and onto tmpfs,
# and where its time goes on 64 MiB, with every copy in the C library
# (a stream's buffer would show there).
#
# Usage: scripts/bench.sh [ROUNDS]   (at least 21; default 21)
#   BINLIST_BENCH_DIR: where its work directory is made; the directory
#   itself is left as it was.
#   BINLIST_BENCH_BASELINE: a directory with RAWARRAY and RAWDBLST of
#   another build (today's release build, say), timed in the same rounds
#   (new file and small inputs) for a paired comparison.
# Pinned to some cores: taskset -c 0,1 scripts/bench.sh
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/need.sh
want_build_tools
want hyperfine hyperfine
want xxd xxd
want fallocate util-linux
want_file /usr/bin/time time
want_file /usr/include/benchmark/benchmark.h libbenchmark-dev
provide

ROUNDS=${1:-21}
[ "$ROUNDS" -ge 21 ] || { echo "bench.sh: at least 21 rounds" >&2; exit 2; }
SMALLROUNDS=$((5 * ROUNDS))
XXDROUNDS=3
for preset in bench bench-sse2 release release-static; do
  cmake --preset $preset >/dev/null
  cmake --build --preset $preset >/dev/null
done
BIN=$PWD/build/bench/programs
SSE2=$PWD/build/bench-sse2/programs
PKG=$PWD/build/release/programs
STATIC=$PWD/build/release-static/programs
ZEROS=$PWD/build/bench/bench/write_zeros
CHECK=$PWD/build/bench/bench/layout_check
BASE=${BINLIST_BENCH_BASELINE:-}
if [ -n "$BASE" ] && ! { [ -x "$BASE/RAWARRAY" ] && [ -x "$BASE/RAWDBLST" ]; }; then
  echo "bench.sh: no RAWARRAY and RAWDBLST in $BASE" >&2; exit 2
fi
# The files go in a new directory of their own, removed on exit; the
# directory given is left as it was.
parent=${BINLIST_BENCH_DIR:-$PWD/build/bench}
mkdir -p "$parent"
W=$(mktemp -d "$parent/bench-work.XXXXXX")
MOUNTED=''
cleanup() {
  if [ -n "$MOUNTED" ]; then umount "$MOUNTED" || true; fi
  [ -n "${BINLIST_BENCH_KEEP:-}" ] || rm -rf "$W"
}
trap cleanup EXIT
# q ARGS...: the arguments as one command line that hyperfine splits back.
q() { printf '%q ' "$@"; }
fstype() { df --output=fstype "$1" | tail -n 1; }
load() { cut -d' ' -f1 /proc/loadavg; }

# The tmpfs directory: the one given, or a private mount.
T=''
TMPFS_NOTE=''
if [ -n "${BINLIST_BENCH_TMPFS:-}" ]; then
  T=$(mktemp -d "$BINLIST_BENCH_TMPFS/bench-work.XXXXXX")
  trap 'cleanup; rm -rf "$T"' EXIT
elif mkdir "$W/tmpfs" && mount -t tmpfs -o size=2g,mode=0700 binlist-bench "$W/tmpfs" 2>/dev/null; then
  MOUNTED=$W/tmpfs T=$W/tmpfs
else
  TMPFS_NOTE="no tmpfs: BINLIST_BENCH_TMPFS is unset and this user cannot mount one"
fi
if [ -n "$T" ] && [ "$(fstype "$T")" != tmpfs ]; then
  echo "bench.sh: $T is on $(fstype "$T"), not on a tmpfs" >&2; exit 2
fi

# The inputs of a directory, the bytes of SOURCE, each written in blocks
# of 1 MiB: make_inputs DIR SOURCE.
make_inputs() {
  local d=$1 s
  dd if="$2" of="$d/in64" bs=1M count=64 iflag=fullblock status=none
  dd if="$d/in64" of="$d/in16" bs=1M count=16 status=none
  # Executables of the same image sizes behind a 32-byte header.
  for s in 64 16; do
    { printf 'MZ\0\0\0\0\0\0\2\0'; head -c 22 /dev/zero; cat "$d/in$s"; } |
      dd of="$d/exe$s" bs=1M iflag=fullblock status=none
  done
}
make_inputs "$W" /dev/urandom
[ -z "$T" ] || make_inputs "$T" "$W/in64"
head -c 14 "$W/in64" >"$W/in14b"; head -c 4096 "$W/in64" >"$W/in4k"

PROGS=(RAWARRAY RAWDBLST IMGARRAY IMGDBLST)
input() { case $2 in RAW*) echo "$1/in$3" ;; *) echo "$1/exe$3" ;; esac; }  # input DIR PROGRAM SIZE
declare -A LENGTH
for p in "${PROGS[@]}"; do
  "$BIN/$p" "$(input "$W" "$p" 64)" "$W/out.$p" >/dev/null
  LENGTH[$p]=$(stat -c %s "$W/out.$p")
done

# The commands, by name; those of 64 MiB read and write in DIR:
# define_commands DIR.
declare -A CMD
define_commands() {
  local d=$1 p
  for p in "${PROGS[@]}"; do
    CMD[$p]=$(q "$BIN/$p" "$(input "$d" "$p" 64)" "$d/out.$p")
    CMD[dd.$p]=$(q dd if=/dev/zero "of=$d/floor.$p" bs=1M "count=${LENGTH[$p]}" iflag=count_bytes status=none)
    printf 'fallocate -l %s %q && dd if=/dev/zero of=%q bs=1M count=%s iflag=count_bytes conv=notrunc status=none\n' \
      "${LENGTH[$p]}" "$d/floor.$p" "$d/floor.$p" "${LENGTH[$p]}" >"$d/fdd.$p.sh"
    CMD[fdd.$p]=$(q sh "$d/fdd.$p.sh")
    CMD[zero.$p]=$(q "$ZEROS" "$d/zero.$p" "${LENGTH[$p]}")
    CMD[zeron.$p]=$(q "$ZEROS" -n "$d/zero.$p" "${LENGTH[$p]}")
  done
  for p in RAWARRAY RAWDBLST; do
    CMD[sse2.$p]=$(q "$SSE2/$p" "$(input "$d" "$p" 64)" "$d/out.sse2.$p")
    [ -z "$BASE" ] || CMD[base.$p]=$(q "$BASE/$p" "$(input "$d" "$p" 64)" "$d/out.base.$p")
  done
}
new_prepare() { echo "rm -f $(printf %q "$1")/out.* $(printf %q "$1")/floor.* $(printf %q "$1")/zero.*"; }
define_commands "$W"
BASED=()
[ -z "$BASE" ] || BASED=(base.RAWARRAY base.RAWDBLST)
# The small inputs: the bench build (bench), the release build (pkg), the
# release-static build (static), the baseline (base), and /bin/true.
VARIANTS=(bench pkg static)
[ -z "$BASE" ] || VARIANTS+=(base)
declare -A DIROF=([bench]=$BIN [pkg]=$PKG [static]=$STATIC [base]=$BASE)
for v in "${VARIANTS[@]}"; do
  for p in RAWARRAY RAWDBLST; do
    for s in 14b 4k; do CMD[$v.$s.$p]=$(q "${DIROF[$v]}/$p" "$W/in$s" "$W/small.$v.$s.$p"); done
  done
done
CMD[true]=$(q /bin/true)
CMD[xxd]=$(q xxd -i "$W/in64" "$W/out.xxd")

# timed_rounds FILE ROUNDS PREPARE NAME...: each round runs every named
# command once, each after the shell script PREPARE, starting one command
# later each round, and appends "name seconds user system" lines to FILE.
timed_rounds() {
  local file=$1 rounds=$2 prepare=$3; shift 3
  local names=("$@") n=$# r k order run
  : >"$file"
  printf '%s\n' "$prepare" >"$W/prepare.sh"
  for ((r = 0; r < rounds; r++)); do
    order=() run=()
    for ((k = 0; k < n; k++)); do order+=("${names[(k + r) % n]}"); done
    for k in "${order[@]}"; do run+=("${CMD[$k]}"); done
    hyperfine -N -i --runs 1 --style none --prepare "$(q sh "$W/prepare.sh")" \
      --export-csv "$W/round.csv" "${run[@]}" >/dev/null 2>"$W/hyperfine.log" || { cat "$W/hyperfine.log" >&2; exit 1; }
    # command,mean,stddev,median,user,system,min,max
    tail -n +2 "$W/round.csv" | awk -F, -v order="${order[*]}" -v round="$r" \
      'BEGIN { split(order, o, " ") } { print round, o[NR], $2, $5, $6 }' >>"$file"
  done
}

stat_of() {  # stat_of FILE NAME COLUMN: "median min max" of a column (3 wall, 4 user, 5 system)
  awk -v n="$2" -v c="$3" '$2 == n { print $c }' "$1" | sort -g |
    awk '{ v[NR] = $1 } END { m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2; print m, v[1], v[NR] }'
}
median_of() { stat_of "$@" | cut -d' ' -f1; }

# Per round, the floor is the faster of the two ways of writing the bytes;
# a round whose floor strays above twice its median is thrown out.
floors() {  # floors FILE COMMAND PROGRAM: lines "round command-seconds floor-seconds"
  awk -v c="$2" -v p="$3" '$2 == c { t[$1] = $3 } $2 == "dd." p { d[$1] = $3 } $2 == "fdd." p { f[$1] = $3 }
    END { for (r in t) print r, t[r], (d[r] < f[r] ? d[r] : f[r]) }' "$1" | sort -n
}
kept() {  # kept FILE COMMAND PROGRAM: the rounds of floors that are not thrown out
  local m
  m=$(floors "$@" | awk '{ print $3 }' | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }')
  floors "$@" | awk -v m="$m" '$3 <= 2 * m'
}
ratio_stats() {  # stdin: "round a b" lines; "median min max" of a / b
  awk '{ print $2 / $3 }' | sort -g |
    awk '{ v[NR] = $1 } END { m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2; print m, v[1], v[NR] }'
}
column_median() {  # stdin: lines; the median of column $1
  awk -v c="$1" '{ print $c }' | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'
}
# to_kernel FILE COMMAND PROGRAM KIND: "median min max" of COMMAND's time
# over write_zeros' (KIND zero) or write_zeros -n's (KIND zeron) for
# PROGRAM's length, round by round, in the rounds kept.
to_kernel() {
  local rounds
  rounds=$(kept "$1" "$2" "$3" | awk '{ print $1 }' | tr '\n' ' ')
  awk -v c="$2" -v z="$4.$3" -v keep="$rounds" \
    'BEGIN { n = split(keep, k, " "); for (i = 1; i <= n; i++) K[k[i]] = 1 }
     $2 == c { t[$1] = $3 } $2 == z { u[$1] = $3 }
     END { for (r in t) if ((r in K) && (r in u)) print r, t[r], u[r] }' "$1" | ratio_stats
}
# paired FILE A B: "median min max" of A's time over B's, round by round.
paired() {
  awk -v a="$2" -v b="$3" '$2 == a { t[$1] = $3 } $2 == b { u[$1] = $3 }
    END { for (r in t) if (r in u) print r, t[r], u[r] }' "$1" | ratio_stats
}
fmt3() { awk '{ printf "%.3f (%.3f to %.3f)", $1, $2, $3 }'; }
ms() { awk '{ printf "%.1f ms", $1 * 1000 }'; }
msrange() { awk '{ printf "%.2f ms (%.2f to %.2f)", $1 * 1000, $2 * 1000, $3 * 1000 }'; }

STARTED=$(date -u '+%F %H:%M UTC')
# New files, then writing over the file of the round before.
NEW=() OVER=()
for p in "${PROGS[@]}"; do NEW+=("$p" "dd.$p" "fdd.$p" "zero.$p" "zeron.$p"); OVER+=("$p" "dd.$p"); done
NEW+=(sse2.RAWARRAY sse2.RAWDBLST "${BASED[@]}")
SMALL=(true)
for v in "${VARIANTS[@]}"; do
  for p in RAWARRAY RAWDBLST; do for s in 14b 4k; do SMALL+=("$v.$s.$p"); done; done
done
# The load average over the last minute before and after each part.
declare -A LOAD
LOAD[ext4]="$(load) to"
timed_rounds "$W/new" "$ROUNDS" "$(new_prepare "$W")" "${NEW[@]}"
LOAD[ext4]+=" $(load)"
if [ -n "$T" ]; then
  define_commands "$T"
  LOAD[tmpfs]="$(load) to"
  timed_rounds "$W/tmpfs.new" "$ROUNDS" "$(new_prepare "$T")" "${NEW[@]}"
  LOAD[tmpfs]+=" $(load)"
  rm -f "$T"/out.* "$T"/floor.* "$T"/zero.*
  define_commands "$W"
fi
LOAD[over]="$(load) to"
timed_rounds "$W/over" "$ROUNDS" ":" "${OVER[@]}"
LOAD[over]+=" $(load)"
LOAD[small]="$(load) to"
timed_rounds "$W/small" "$SMALLROUNDS" "rm -f $(printf %q "$W")/small.*" "${SMALL[@]}"
LOAD[small]+=" $(load)"
LOAD[xxd]="$(load) to"
timed_rounds "$W/xxd" "$XXDROUNDS" "rm -f $(printf %q "$W")/out.xxd" xxd
LOAD[xxd]+=" $(load)"
XXD=$(median_of "$W/xxd" xxd 3)

peak() { /usr/bin/time -f %M "$BIN/$1" "$(input "$W" "$1" "$2")" "$W/mem.$1" 2>&1 >/dev/null | tail -1; }

echo "Input: 64 MiB from /dev/urandom, written in blocks of 1 MiB into a file on"
echo "the file system of the outputs. $ROUNDS rounds; medians, with the range in brackets."
layout=$(grep -qw avx512vbmi /proc/cpuinfo && grep -qw avx512bw /proc/cpuinfo && echo "AVX-512 VBMI" ||
  { grep -qw avx2 /proc/cpuinfo && echo AVX2; } || { grep -qw ssse3 /proc/cpuinfo && echo SSSE3; } || echo SSE2)
echo "The programs use the $layout row layout here; the SSE2 rows are the bench-sse2 build."
echo
# new_table FILE: the new-file table of one file system's rounds.
new_table() {
  local c p label k
  echo "| program | time | floor | ratio to the floor | to write_zeros | to write_zeros -n | rounds kept | user | system | to xxd -i |"
  echo "|---|---|---|---|---|---|---|---|---|---|"
  for c in "${PROGS[@]}" sse2.RAWARRAY sse2.RAWDBLST "${BASED[@]}" "${PROGS[@]/#/zero.}" "${PROGS[@]/#/zeron.}"; do
    p=${c#*.}
    case $c in
      sse2.*) label="$p, SSE2 layout" ;;
      base.*) label="$p, baseline" ;;
      zero.*) label="write_zeros, $p's length" ;;
      zeron.*) label="write_zeros -n, $p's length" ;;
      *) label=$p ;;
    esac
    k=$(kept "$1" "$c" "$p")
    printf '| %s | %s | %s | %s | %s | %s | %s of %s | %s | %s | 1/%.0f |\n' "$label" \
      "$(column_median 2 <<<"$k" | ms)" "$(column_median 3 <<<"$k" | ms)" \
      "$(ratio_stats <<<"$k" | fmt3)" "$(to_kernel "$1" "$c" "$p" zero | fmt3)" \
      "$(to_kernel "$1" "$c" "$p" zeron | fmt3)" "$(wc -l <<<"$k")" "$ROUNDS" \
      "$(median_of "$1" "$c" 4 | ms)" "$(median_of "$1" "$c" 5 | ms)" \
      "$(awk -v x="$XXD" -v t="$(median_of "$1" "$c" 3)" 'BEGIN { print x / t }')"
  done
}
echo "New file on $(fstype "$W") (floor: the faster of dd bs=1M and fallocate + dd conv=notrunc, per round;"
echo "load average ${LOAD[ext4]}):"
echo
new_table "$W/new"
echo
if [ -n "$T" ]; then
  echo "New file on tmpfs (the same; load average ${LOAD[tmpfs]}):"
  echo
  new_table "$W/tmpfs.new"
else
  echo "New file on tmpfs: left out ($TMPFS_NOTE)."
fi
echo
echo "Over an existing file (each writer first cuts the file of the round before; load average ${LOAD[over]}):"
echo
echo "| program | time | dd over its file | ratio | user + system | dd's user + system | CPU ratio |"
echo "|---|---|---|---|---|---|---|"
for p in "${PROGS[@]}"; do
  pair=$(awk -v p="$p" '$2 == p { t[$1] = $3; c[$1] = $4 + $5 } $2 == "dd." p { d[$1] = $3; e[$1] = $4 + $5 }
    END { for (r in t) print r, t[r], d[r], c[r], e[r] }' "$W/over")
  cpu=$(awk '{ a += $4; b += $5 } END { print a / NR, b / NR, (b > 0 ? a / b : 0) }' <<<"$pair")
  printf '| %s | %s | %s | %s | %s | %s | %.2f |\n' "$p" \
    "$(median_of "$W/over" "$p" 3 | ms)" "$(median_of "$W/over" "dd.$p" 3 | ms)" \
    "$(ratio_stats <<<"$pair" | fmt3)" \
    "$(awk '{ print $1 }' <<<"$cpu" | ms)" "$(awk '{ print $2 }' <<<"$cpu" | ms)" \
    "$(awk '{ print $3 }' <<<"$cpu")"
done
echo
echo "Small inputs, each into a new file ($SMALLROUNDS rounds; load average ${LOAD[small]}):"
echo
echo "| program | build | 14 bytes | 4 KiB | 14 bytes to /bin/true | 14 bytes to the release build | 4 KiB to the release build |"
echo "|---|---|---|---|---|---|---|"
declare -A BUILDNAME=([bench]="bench" [pkg]="release (as the package)" [static]="release-static" [base]="baseline")
for p in RAWARRAY RAWDBLST; do
  for v in "${VARIANTS[@]}"; do
    printf '| %s | %s | %s | %s | %s | %s | %s |\n' "$p" "${BUILDNAME[$v]}" \
      "$(stat_of "$W/small" "$v.14b.$p" 3 | msrange)" "$(stat_of "$W/small" "$v.4k.$p" 3 | msrange)" \
      "$(paired "$W/small" "$v.14b.$p" true | fmt3)" \
      "$(paired "$W/small" "$v.14b.$p" "pkg.14b.$p" | fmt3)" "$(paired "$W/small" "$v.4k.$p" "pkg.4k.$p" | fmt3)"
  done
done
echo "| /bin/true | | $(stat_of "$W/small" true 3 | msrange) | | | | |"
echo
echo "xxd -i on the same input into a new file: $(awk -v t="$XXD" 'BEGIN { printf "%.2f s", t }') (median of $XXDROUNDS; load average ${LOAD[xxd]})."
echo
echo "Peak resident size (/usr/bin/time -f %M):"
: >"$W/peaks"
for p in "${PROGS[@]}"; do
  a=$(peak "$p" 16) b=$(peak "$p" 64)
  echo "$p $a $b" >>"$W/peaks"
  echo "  $p: $a KiB for 16 MiB, $b KiB for 64 MiB"
done
echo
echo "Every layout against the scalar layout, on 16 MiB (build/bench/bench/layout_check_c and _db):"
LAYOUTS_OK=1
for n in c db; do
  "$CHECK"_$n "$W/in16" >"$W/layouts.$n" || LAYOUTS_OK=0
  sed "s/^/  $n: /" "$W/layouts.$n"
done
# And the programs of every build, each with the layout it chose.
for p in RAWARRAY RAWDBLST; do
  for d in "$BIN" "$SSE2" "$PKG" "$STATIC"; do
    "$d/$p" "$W/in16" "$W/same.$p.$(basename "$(dirname "$d")")" >/dev/null
  done
  for f in "$W/same.$p".*; do cmp -s "$f" "$W/same.$p.bench" || { echo "  $f differs"; LAYOUTS_OK=0; }; done
  rm -f "$W/same.$p".*
done
echo "  $( [ "$LAYOUTS_OK" = 1 ] && echo "the listings of RAWARRAY and RAWDBLST of the builds bench, bench-sse2, release and release-static are identical" || echo "LAYOUTS DIFFER")"
echo
if command -v strace >/dev/null && strace -o /dev/null true 2>/dev/null; then
  strace -qq -e trace=write -e signal=none -o "$W/trace" "$BIN/RAWARRAY" "$W/in16" "$W/strace.c" >/dev/null
  echo "Writes of RAWARRAY to its output on 16 MiB (strace; count x bytes):" \
    "$(grep -v '^write([12],' "$W/trace" | sed -n 's/.* = \([0-9]*\)$/\1/p' | uniq -c |
      awk '{ printf "%s%s x %s", sep, $1, $2; sep = ", " }')."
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
    "for i in 1 2 3 4 5; do rm -f $(printf %q "$W/perf.c"); $(q "$BIN/RAWARRAY" "$W/in64" "$W/perf.c") >/dev/null; done" \
    >/dev/null 2>&1
  # The lines of the report that give a share; awk reads to the end, so
  # that perf never meets a closed pipe.
  report() {
    perf report -i "$W/perf.data" --comm RAWARRAY --percentage relative --no-children --stdio \
      -g none "$@" 2>/dev/null | awk '/^ +[0-9]/'
  }
  echo "Where RAWARRAY's time goes on 64 MiB, ext4 (perf, 5 runs; share of the samples):"
  report --sort sym | awk 'NR <= 8 { sub(/^ */, "  "); print }'
  copies=$(report --sort dso,sym |
    awk '/mem(cpy|move)/ && !/\[k\]/ { sub(/^ */, ""); gsub(/  +/, " "); printf "%s%s", sep, $0; sep = "; " }')
  echo "Copies in user space: ${copies:-none}."
  echo
fi
echo "Machine: $(nproc) of $(nproc --all) cores for this run, $(awk -F': ' '/model name/ { print $2; exit }' /proc/cpuinfo)."
echo "Run from $STARTED to $(date -u '+%H:%M UTC')."
echo
echo "Writers alone (Google Benchmark, 16 MiB from a file in memory to /dev/null, each layout):"
for n in c db; do
  build/bench/bench/bench_$n --benchmark_filter=16777216 2>/dev/null | awk '/Listing/ { print "  " $0 }'
done
echo

# The targets, with the ratios as measured: medians over the rounds kept,
# the worst program's first.
worst() {  # stdin: "name median ..." lines; the largest median, and all of them
  sort -k2 -g -r | awk '{ all = all sep $1 " " sprintf("%.3f", $2); sep = ", "; if (NR == 1) w = $2 } END { printf "%.3f (%s)", w, all }'
}
targets_of() {  # targets_of FILE KIND: each program's median ratio to write_zeros of KIND
  local p
  for p in "${PROGS[@]}"; do echo "$p $(to_kernel "$1" "$p" "$p" "$2" | cut -d' ' -f1)"; done | worst
}
verdict() { awk -v m="$1" -v op="$2" -v t="$3" 'BEGIN { ok = (op == "<=") ? m <= t : m >= t; print ok ? "met" : "NOT met" }'; }
echo "Targets (medians over the rounds, each round paired):"
echo
echo "| target | measured | verdict | load average |"
echo "|---|---|---|---|"
m=$(targets_of "$W/new" zero)
echo "| 64 MiB, new file on ext4, to write_zeros: <= 1.15 | $m | $(verdict "${m%% *}" "<=" 1.15) | ${LOAD[ext4]} |"
if [ -n "$T" ]; then
  m=$(targets_of "$W/tmpfs.new" zero)
  echo "| 64 MiB, new file on tmpfs, to write_zeros with the reservation: <= 1.00 | $m | $(verdict "${m%% *}" "<=" 1.00) | ${LOAD[tmpfs]} |"
  m=$(targets_of "$W/tmpfs.new" zeron)
  echo "| (the same, to write_zeros without it) | $m | | ${LOAD[tmpfs]} |"
else
  echo "| 64 MiB, new file on tmpfs | left out: $TMPFS_NOTE | | |"
fi
m=$(for p in RAWARRAY RAWDBLST; do echo "$p $(paired "$W/small" "static.14b.$p" true | cut -d' ' -f1)"; done | worst)
echo "| 14 B, release-static to /bin/true: <= 1.15 | $m | $(verdict "${m%% *}" "<=" 1.15) | ${LOAD[small]} |"
if [ -n "$BASE" ]; then
  m=$(for p in RAWARRAY RAWDBLST; do echo "$p $(paired "$W/small" "pkg.14b.$p" "base.14b.$p" | cut -d' ' -f1)"; done | worst)
  echo "| 14 B, release (the package's) to the baseline: <= 1.00 | $m | $(verdict "${m%% *}" "<=" 1.00) | ${LOAD[small]} |"
else
  echo "| 14 B, release (the package's) to the baseline | no BINLIST_BENCH_BASELINE given | | |"
fi
m=$(for p in "${PROGS[@]}"; do echo "$p $(awk -v x="$XXD" -v t="$(median_of "$W/new" "$p" 3)" 'BEGIN { print x / t }')"; done |
  sort -k2 -g | awk '{ all = all sep $1 " " sprintf("%.0f", $2); sep = ", "; if (NR == 1) w = $2 } END { printf "%.0f (%s)", w, all }')
echo "| xxd -i to each program, ext4: >= 70 | $m | $(verdict "${m%% *}" ">=" 70) | ${LOAD[xxd]} |"
m=$(awk '{ for (i = 2; i <= 3; i++) { if ($i > max) max = $i; if (min == "" || $i < min) min = $i }; d = $3 - $2; if (d < 0) d = -d; if (d > dmax) dmax = d }
  END { printf "%d KiB at most, %d at least; 16 MiB and 64 MiB within %d KiB", max, min, dmax }' "$W/peaks")
echo "| peak resident size: flat, < 3 MiB | $m | $(awk '{ if ($2 > x) x = $2; if ($3 > x) x = $3 } END { print x < 3072 ? "met" : "NOT met" }' "$W/peaks") | |"
echo "| every layout's listing identical to the scalar layout's | $(grep -c identical "$W/layouts.c" "$W/layouts.db" | awk -F: '{ s += $2 } END { print s }') listings of 16 MiB compared | $( [ "$LAYOUTS_OK" = 1 ] && echo met || echo "NOT met") | |"
