#!/usr/bin/env bash
# Times the four programs on a 64 MiB random input against the write floor
# (dd writing the same number of bytes to the same directory) and xxd -i,
# and measures their peak memory on 16 MiB and 64 MiB inputs. Prints one
# Markdown table. Rounds of paired runs (A B A B ...) keep the ratios fair
# when the machine's speed drifts.
# Usage: scripts/bench.sh [ROUNDS]   (BINLIST_BENCH_DIR: where the files go)
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/need.sh
need cmake cmake
need ninja ninja-build
need hyperfine hyperfine
need xxd xxd
need_file /usr/bin/time time
need_file /usr/include/benchmark/benchmark.h libbenchmark-dev

ROUNDS=${1:-11}
XXDROUNDS=3
cmake --preset release -DBINLIST_BENCH=ON >/dev/null
cmake --build --preset release >/dev/null
BIN=$PWD/build/release/programs
W=${BINLIST_BENCH_DIR:-$PWD/build/release/bench-work}
mkdir -p "$W"
trap '[ -n "${BINLIST_BENCH_KEEP:-}" ] || rm -rf "$W"' EXIT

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
  FLOOR[$p]="dd if=/dev/zero of=$W/floor.$p bs=1M count=$(stat -c %s "$W/out.$p") iflag=count_bytes status=none"
done

# times FILE ROUNDS CMD...: each round runs every command once, in order,
# and appends "command-index seconds" lines to FILE.
times() {
  local file=$1 rounds=$2; shift 2
  : >"$file"
  for ((r = 0; r < rounds; r++)); do
    hyperfine -N -i --runs 1 --style none --prepare sync --export-csv "$W/round.csv" "$@" >/dev/null 2>&1
    tail -n +2 "$W/round.csv" | awk -F, '{ print NR - 1, $2 }' >>"$file"
  done
}
median() {  # median FILE INDEX
  awk -v i="$2" '$1 == i { print $2 }' "$1" | sort -g |
    awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

CMDS=()
for p in "${PROGS[@]}"; do CMDS+=("$BIN/$p $(input "$p" 64) $W/out.$p" "${FLOOR[$p]}"); done
times "$W/paired" "$ROUNDS" "${CMDS[@]}"
times "$W/xxd" "$XXDROUNDS" "xxd -i $W/in64 $W/out.xxd"
XXD=$(median "$W/xxd" 0)

# Start-up: a 1-byte listing against the same program giving its usage line.
START=()
for p in "${PROGS[@]}"; do START+=("$BIN/$p $(input "$p" 1) $W/one.$p" "$BIN/$p"); done
times "$W/start" 30 "${START[@]}"

peak() { /usr/bin/time -f %M "$BIN/$1" "$(input "$1" "$2")" "$W/mem.$1" 2>&1 >/dev/null | tail -1; }

echo "Input 64 MiB of random bytes; medians of $ROUNDS paired rounds (xxd -i: $XXDROUNDS)."
echo
echo "| program | time | write floor | ratio to floor | xxd -i | ratio to xxd -i | 1-byte run | usage run | peak RSS 16 MiB | peak RSS 64 MiB |"
echo "|---|---|---|---|---|---|---|---|---|---|"
i=0
for p in "${PROGS[@]}"; do
  t=$(median "$W/paired" $((2 * i))); f=$(median "$W/paired" $((2 * i + 1)))
  one=$(median "$W/start" $((2 * i))); usage=$(median "$W/start" $((2 * i + 1)))
  awk -v p="$p" -v t="$t" -v f="$f" -v x="$XXD" -v o="$one" -v u="$usage" \
      -v m16="$(peak "$p" 16)" -v m64="$(peak "$p" 64)" 'BEGIN {
    printf "| %s | %.3f s | %.3f s | %.3f | %.3f s | 1/%.1f | %.2f ms | %.2f ms | %d KiB | %d KiB |\n",
      p, t, f, t / f, x, x / t, o * 1000, u * 1000, m16, m64 }'
  i=$((i + 1))
done
echo
echo "Machine: $(nproc) cores, $(awk -F': ' '/model name/ { print $2; exit }' /proc/cpuinfo), $(df -hT "$W" | awk 'NR == 2 { print $2 }') file system."
echo
echo "Writers alone (Google Benchmark, input from memory, output discarded):"
for n in c asm; do
  build/release/bench/bench_$n --benchmark_filter=16777216 2>/dev/null | awk '/Listing/ { print "  " $0 }'
done
