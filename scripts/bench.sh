#!/usr/bin/env bash
# Times the four programs on 64 MiB of random input against their write
# floor, against the kernel's own cost of the same bytes and against
# xxd -i, times them on small inputs, and measures their peak memory.
# Prints Markdown tables.
#
# New file (the case that counts): before every run each output is deleted,
# untimed and without sync. The floor is the faster of dd if=/dev/zero
# bs=1M and fallocate followed by dd conv=notrunc, writing a new file of the
# listing's length. The kernel's own cost is one process (write_zeros)
# that makes the programs' own calls with no text to lay out: it reserves
# the listing's length and writes that many zeros in the programs' blocks. A
# program, its floors and the kernel's cost alternate round by round, and
# each round starts with a different command. A round whose floor strays
# above twice the floor's median (this machine sometimes takes several
# times as long to fill fresh page-cache pages, for dd and the programs
# alike) is thrown out and said so. Over an existing file: each program and
# dd write over the output of the round before.
#
# Small inputs: 14 bytes and 4 KiB, each run into a new file.
#
# Where strace and perf work here: the writes RAWARRAY makes on 16 MiB,
# and where its time goes on 64 MiB, with every copy in the C library
# (a stream's buffer would show there).
#
# Usage: scripts/bench.sh [ROUNDS]   (at least 21; default 21)
#   BINLIST_BENCH_DIR: where its work directory is made; the directory
#   itself is left as it was.
#   BINLIST_BENCH_BASELINE: a directory with RAWARRAY and RAWDBLST of
#   another build, timed in the same rounds (new file and small inputs)
#   for a paired comparison.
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
XXDROUNDS=3
for preset in bench bench-sse2; do
  cmake --preset $preset >/dev/null
  cmake --build --preset $preset >/dev/null
done
BIN=$PWD/build/bench/programs
SSE2=$PWD/build/bench-sse2/programs
ZEROS=$PWD/build/bench/bench/write_zeros
BASE=${BINLIST_BENCH_BASELINE:-}
if [ -n "$BASE" ] && ! { [ -x "$BASE/RAWARRAY" ] && [ -x "$BASE/RAWDBLST" ]; }; then
  echo "bench.sh: no RAWARRAY and RAWDBLST in $BASE" >&2; exit 2
fi
# The files go in a new directory of their own, removed on exit; the
# directory given is left as it was.
parent=${BINLIST_BENCH_DIR:-$PWD/build/bench}
mkdir -p "$parent"
W=$(mktemp -d "$parent/bench-work.XXXXXX")
trap '[ -n "${BINLIST_BENCH_KEEP:-}" ] || rm -rf "$W"' EXIT
# q ARGS...: the arguments as one command line that hyperfine splits back.
q() { printf '%q ' "$@"; }

# The input: random bytes from /dev/urandom, written once with head into a
# file on the file system of the outputs (how it was made changes the read
# time by a few per cent).
MiB=$((1024 * 1024))
head -c $((64 * MiB)) /dev/urandom >"$W/in64"
head -c $((16 * MiB)) "$W/in64" >"$W/in16"
# Executables of the same image sizes behind a 32-byte header.
exe() { { printf 'MZ\0\0\0\0\0\0\2\0'; head -c 22 /dev/zero; cat "$1"; } >"$2"; }
exe "$W/in64" "$W/exe64"; exe "$W/in16" "$W/exe16"
head -c 14 "$W/in64" >"$W/in14b"; head -c 4096 "$W/in64" >"$W/in4k"

PROGS=(RAWARRAY RAWDBLST IMGARRAY IMGDBLST)
input() { case $1 in RAW*) echo "$W/in$2" ;; *) echo "$W/exe$2" ;; esac; }
declare -A LENGTH
for p in "${PROGS[@]}"; do
  "$BIN/$p" "$(input "$p" 64)" "$W/out.$p" >/dev/null
  LENGTH[$p]=$(stat -c %s "$W/out.$p")
done

# The commands, by name.
declare -A CMD
for p in "${PROGS[@]}"; do
  CMD[$p]=$(q "$BIN/$p" "$(input "$p" 64)" "$W/out.$p")
  CMD[dd.$p]=$(q dd if=/dev/zero "of=$W/floor.$p" bs=1M "count=${LENGTH[$p]}" iflag=count_bytes status=none)
  printf 'fallocate -l %s %q && dd if=/dev/zero of=%q bs=1M count=%s iflag=count_bytes conv=notrunc status=none\n' \
    "${LENGTH[$p]}" "$W/floor.$p" "$W/floor.$p" "${LENGTH[$p]}" >"$W/fdd.$p.sh"
  CMD[fdd.$p]=$(q sh "$W/fdd.$p.sh")
  CMD[zero.$p]=$(q "$ZEROS" "$W/zero.$p" "${LENGTH[$p]}")
done
BASED=()
for p in RAWARRAY RAWDBLST; do
  CMD[sse2.$p]=$(q "$SSE2/$p" "$(input "$p" 64)" "$W/out.sse2.$p")
  [ -z "$BASE" ] || { CMD[base.$p]=$(q "$BASE/$p" "$(input "$p" 64)" "$W/out.base.$p"); BASED+=("base.$p"); }
  for s in 14b 4k; do
    CMD[$s.$p]=$(q "$BIN/$p" "$W/in$s" "$W/small.$s.$p")
    [ -z "$BASE" ] || CMD[base.$s.$p]=$(q "$BASE/$p" "$W/in$s" "$W/small.base.$s.$p")
  done
done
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
# to_kernel FILE COMMAND PROGRAM: "median min max" of COMMAND's time over
# write_zeros' for PROGRAM's length, round by round, in the rounds kept.
to_kernel() {
  local rounds
  rounds=$(kept "$@" | awk '{ print $1 }' | tr '\n' ' ')
  awk -v c="$2" -v z="zero.$3" -v keep="$rounds" \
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

STARTED=$(date -u '+%F %H:%M UTC')
LOAD_BEFORE=$(cut -d' ' -f1-3 /proc/loadavg)
# New files, then writing over the file of the round before.
NEW=() OVER=()
for p in "${PROGS[@]}"; do NEW+=("$p" "dd.$p" "fdd.$p" "zero.$p"); OVER+=("$p" "dd.$p"); done
NEW+=(sse2.RAWARRAY sse2.RAWDBLST "${BASED[@]}")
SMALL=()
for p in RAWARRAY RAWDBLST; do
  for s in 14b 4k; do SMALL+=("$s.$p"); [ -z "$BASE" ] || SMALL+=("base.$s.$p"); done
done
timed_rounds "$W/new" "$ROUNDS" "rm -f $(printf %q "$W")/out.* $(printf %q "$W")/floor.* $(printf %q "$W")/zero.*" "${NEW[@]}"
timed_rounds "$W/over" "$ROUNDS" ":" "${OVER[@]}"
timed_rounds "$W/small" "$ROUNDS" "rm -f $(printf %q "$W")/small.*" "${SMALL[@]}"
timed_rounds "$W/xxd" "$XXDROUNDS" "rm -f $(printf %q "$W")/out.xxd" xxd
XXD=$(median_of "$W/xxd" xxd 3)

peak() { /usr/bin/time -f %M "$BIN/$1" "$(input "$1" "$2")" "$W/mem.$1" 2>&1 >/dev/null | tail -1; }

echo "Input: 64 MiB from /dev/urandom, written once by head into a file on the"
echo "file system of the outputs. $ROUNDS rounds; medians, with the range in brackets."
layout=SSE2
grep -qw ssse3 /proc/cpuinfo && layout=SSSE3
grep -qw avx2 /proc/cpuinfo && layout=AVX2
echo "The programs use the $layout row layout here; the SSE2 rows are the bench-sse2 build."
echo
echo "New file (floor: the faster of dd bs=1M and fallocate + dd conv=notrunc, per round):"
echo
echo "| program | time | floor | ratio to the floor | ratio to the kernel's own | rounds kept | user | system | to xxd -i |"
echo "|---|---|---|---|---|---|---|---|---|"
ZERO=()
for p in "${PROGS[@]}"; do ZERO+=("zero.$p"); done
for c in "${PROGS[@]}" sse2.RAWARRAY sse2.RAWDBLST "${BASED[@]}" "${ZERO[@]}"; do
  p=${c#*.}
  case $c in
    sse2.*) label="$p, SSE2 layout" ;;
    base.*) label="$p, baseline" ;;
    zero.*) label="kernel's own, $p's length" ;;
    *) label=$p ;;
  esac
  k=$(kept "$W/new" "$c" "$p")
  printf '| %s | %s | %s | %s | %s | %s of %s | %s | %s | 1/%.0f |\n' "$label" \
    "$(column_median 2 <<<"$k" | ms)" "$(column_median 3 <<<"$k" | ms)" \
    "$(ratio_stats <<<"$k" | fmt3)" "$(to_kernel "$W/new" "$c" "$p" | fmt3)" "$(wc -l <<<"$k")" "$ROUNDS" \
    "$(median_of "$W/new" "$c" 4 | ms)" "$(median_of "$W/new" "$c" 5 | ms)" \
    "$(awk -v x="$XXD" -v t="$(median_of "$W/new" "$c" 3)" 'BEGIN { print x / t }')"
done
echo
echo "Over an existing file (each writer first cuts the file of the round before):"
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
echo "Small inputs, each into a new file (medians, with the range in brackets):"
echo
if [ -n "$BASE" ]; then
  echo "| program | 14 bytes | 4 KiB | baseline, 14 bytes | baseline, 4 KiB | paired ratio, 14 bytes | paired ratio, 4 KiB |"
  echo "|---|---|---|---|---|---|---|"
else
  echo "| program | 14 bytes | 4 KiB |"
  echo "|---|---|---|"
fi
msrange() { awk '{ printf "%.2f ms (%.2f to %.2f)", $1 * 1000, $2 * 1000, $3 * 1000 }'; }
for p in RAWARRAY RAWDBLST; do
  row="| $p | $(stat_of "$W/small" "14b.$p" 3 | msrange) | $(stat_of "$W/small" "4k.$p" 3 | msrange) |"
  if [ -n "$BASE" ]; then
    row+=" $(stat_of "$W/small" "base.14b.$p" 3 | msrange) | $(stat_of "$W/small" "base.4k.$p" 3 | msrange) |"
    row+=" $(paired "$W/small" "14b.$p" "base.14b.$p" | fmt3) | $(paired "$W/small" "4k.$p" "base.4k.$p" | fmt3) |"
  fi
  echo "$row"
done
echo
echo "xxd -i on the same input into a new file: $(awk -v t="$XXD" 'BEGIN { printf "%.2f s", t }') (median of $XXDROUNDS)."
echo
echo "Peak resident size (/usr/bin/time -f %M):"
for p in "${PROGS[@]}"; do echo "  $p: $(peak "$p" 16) KiB for 16 MiB, $(peak "$p" 64) KiB for 64 MiB"; done
echo
if command -v strace >/dev/null && strace -o /dev/null true 2>/dev/null; then
  strace -qq -e trace=write -e signal=none -o "$W/trace" "$BIN/RAWARRAY" "$W/in16" "$W/strace.c" >/dev/null
  echo "Writes of RAWARRAY to its output on 16 MiB (strace; count x bytes):" \
    "$(grep -v '^write([12],' "$W/trace" | sed -n 's/.* = \([0-9]*\)$/\1/p' | uniq -c |
      awk '{ printf "%s%s x %s", sep, $1, $2; sep = ", " }')."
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
  echo "Where RAWARRAY's time goes on 64 MiB (perf, 5 runs; share of the samples):"
  report --sort sym | awk 'NR <= 8 { sub(/^ */, "  "); print }'
  copies=$(report --sort dso,sym | awk '/mem(cpy|move)/ && !/\[k\]/ { sub(/^ */, ""); print }')
  echo "Copies in user space: ${copies:-none}."
  echo
fi
echo "Machine: $(nproc) of $(nproc --all) cores for this run, $(awk -F': ' '/model name/ { print $2; exit }' /proc/cpuinfo), $(df -hT "$W" | awk 'NR == 2 { print $2 }') file system."
echo "Run from $STARTED; load average $LOAD_BEFORE before the rounds, $(cut -d' ' -f1-3 /proc/loadavg) after them."
echo
echo "Writers alone (Google Benchmark, 16 MiB from a file in memory to /dev/null, each layout):"
for n in c db; do
  build/bench/bench/bench_$n --benchmark_filter=16777216 2>/dev/null | awk '/Listing/ { print "  " $0 }'
done
