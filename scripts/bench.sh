#!/usr/bin/env bash
# Times the four programs on a 64 MiB random input against the write floor
# (dd writing the same number of bytes to the same directory) and xxd -i,
# and measures their peak memory on 16 MiB and 64 MiB inputs. Prints one
# Markdown table. Rounds of paired runs (A B A B ...) keep the ratios fair
# when the machine's speed drifts.
# Usage: scripts/bench.sh [ROUNDS]   (BINLIST_BENCH_DIR: where its work
# directory is made; the directory itself is left as it was)
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/need.sh
need_build_tools
need hyperfine hyperfine
need xxd xxd
need_file /usr/bin/time time
need_file /usr/include/benchmark/benchmark.h libbenchmark-dev

ROUNDS=${1:-11}
XXDROUNDS=3
cmake --preset bench >/dev/null
cmake --build --preset bench >/dev/null
BIN=$PWD/build/bench/programs
# The files go in a new directory of their own, removed on exit; the
# directory given is left as it was.
parent=${BINLIST_BENCH_DIR:-$PWD/build/bench}
mkdir -p "$parent"
W=$(mktemp -d "$parent/bench-work.XXXXXX")
trap '[ -n "${BINLIST_BENCH_KEEP:-}" ] || rm -rf "$W"' EXIT
# q ARGS...: the arguments as one command line that hyperfine splits back.
q() { printf '%q ' "$@"; }

MiB=$((1024 * 1024))
head -c $((16 * MiB)) /dev/urandom >"$W/in16"
head -c $((64 * MiB)) /dev/urandom >"$W/in64"
head -c 1 /dev/urandom >"$W/in1"
# Executables of the same image sizes behind a 32-byte header.
exe() { { printf 'MZ\0\0\0\0\0\0\2\0'; head -c 22 /dev/zero; cat "$1"; } >"$2"; }
exe "$W/in16" "$W/exe16"; exe "$W/in64" "$W/exe64"; exe "$W/in1" "$W/exe1"

PROGS=(RAWARRAY RAWDBLST IMGARRAY IMGDBLST)
input() { case $1 in RAW*) echo "$W/in$2" ;; *) echo "$W/exe$2" ;; esac; }

# The size of each program's output decides its write floor.
declare -A FLOOR
for p in "${PROGS[@]}"; do
  "$BIN/$p" "$(input "$p" 64)" "$W/out.$p" >/dev/null
  FLOOR[$p]=$(q dd if=/dev/zero "of=$W/floor.$p" bs=1M "count=$(stat -c %s "$W/out.$p")" \
    iflag=count_bytes status=none)
done

# timed_rounds FILE ROUNDS PREPARE CMD...: each round runs every command
# once after the shell script PREPARE and appends "command-index seconds"
# lines to FILE. The commands
# go in pairs (a program, then its floor); each round starts one pair
# later, so that no command always runs first.
timed_rounds() {
  local file=$1 rounds=$2 prepare=$3; shift 3
  local cmds=("$@") n=$# order k
  : >"$file"
  printf '%s\n' "$prepare" >"$W/prepare.sh"
  for ((r = 0; r < rounds; r++)); do
    order=()
    for ((k = 0; k < n; k++)); do order+=($(( (k + 2 * r) % n ))); done
    local run=()
    for k in "${order[@]}"; do run+=("${cmds[$k]}"); done
    hyperfine -N -i --runs 1 --style none --prepare "$(q sh "$W/prepare.sh")" \
      --export-csv "$W/round.csv" "${run[@]}" >/dev/null 2>&1
    tail -n +2 "$W/round.csv" | awk -F, -v order="${order[*]}" \
      'BEGIN { split(order, o, " ") } { print o[NR], $2 }' >>"$file"
  done
}
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
# med FILE INDEX: the median time of one command.
med() { awk -v i="$2" '$1 == i { print $2 }' "$1" | median; }
# ratio FILE A B: the median over the rounds of the time of A over that of B
# in the same round.
ratio() {
  awk -v a="$2" -v b="$3" '$1 == a { t[++n] = $2 } $1 == b { f[++m] = $2 }
    END { for (k = 1; k <= n; k++) print t[k] / f[k] }' "$1" | median
}

# Each program, then its write floor. Rebuilding over an existing listing is
# the common case in a build: the output files are there from the round
# before, and each writer (dd too) first cuts its file to nothing. The
# second set writes new files. Dirty pages are flushed before every run.
CMDS=()
for p in "${PROGS[@]}"; do CMDS+=("$(q "$BIN/$p" "$(input "$p" 64)" "$W/out.$p")" "${FLOOR[$p]}"); done
timed_rounds "$W/overwrite" "$ROUNDS" "sync" "${CMDS[@]}"
timed_rounds "$W/new" "$ROUNDS" "rm -f $(q "$W")/out.* $(q "$W")/floor.*; sync" "${CMDS[@]}"
timed_rounds "$W/xxd" "$XXDROUNDS" "sync" "$(q xxd -i "$W/in64" "$W/out.xxd")"
XXD=$(med "$W/xxd" 0)

# Start-up: a 1-byte listing against the same program giving its usage line.
START=()
for p in "${PROGS[@]}"; do START+=("$(q "$BIN/$p" "$(input "$p" 1)" "$W/one.$p")" "$(q "$BIN/$p")"); done
timed_rounds "$W/start" 30 ":" "${START[@]}"

peak() { /usr/bin/time -f %M "$BIN/$1" "$(input "$1" "$2")" "$W/mem.$1" 2>&1 >/dev/null | tail -1; }

echo "Input 64 MiB of random bytes; medians of $ROUNDS paired rounds (xxd -i: $XXDROUNDS);"
echo "a ratio is the median of the per-round ratios."
echo
echo "| program | over existing output | its write floor | ratio | to a new file | its write floor | ratio | xxd -i | to xxd -i | 1-byte run | usage run | peak RSS 16 MiB | peak RSS 64 MiB |"
echo "|---|---|---|---|---|---|---|---|---|---|---|---|---|"
i=0
for p in "${PROGS[@]}"; do
  a=$((2 * i)) b=$((2 * i + 1))
  printf '| %s | %.3f s | %.3f s | %.3f | %.3f s | %.3f s | %.3f | %.3f s | 1/%.1f | %.2f ms | %.2f ms | %s KiB | %s KiB |\n' \
    "$p" "$(med "$W/overwrite" $a)" "$(med "$W/overwrite" $b)" "$(ratio "$W/overwrite" $a $b)" \
    "$(med "$W/new" $a)" "$(med "$W/new" $b)" "$(ratio "$W/new" $a $b)" \
    "$XXD" "$(awk -v x="$XXD" -v t="$(med "$W/overwrite" $a)" 'BEGIN { print x / t }')" \
    "$(awk -v t="$(med "$W/start" $a)" 'BEGIN { print t * 1000 }')" \
    "$(awk -v t="$(med "$W/start" $b)" 'BEGIN { print t * 1000 }')" \
    "$(peak "$p" 16)" "$(peak "$p" 64)"
  i=$((i + 1))
done
echo
echo "Machine: $(nproc) cores, $(awk -F': ' '/model name/ { print $2; exit }' /proc/cpuinfo), $(df -hT "$W" | awk 'NR == 2 { print $2 }') file system."
echo
echo "Writers alone (Google Benchmark, input from memory, output discarded):"
for n in c db; do
  build/bench/bench/bench_$n --benchmark_filter=16777216 2>/dev/null | awk '/Listing/ { print "  " $0 }'
done
