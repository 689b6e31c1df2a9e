#!/usr/bin/env bash
# Times binlist_embed inside a build against .incbin placed by hand, with
# the same bytes, the same compiler and the same flags, and prints a
# Markdown table. Each case is a CMake project built with Ninja from
# clean (the listings, objects and program removed, the configure kept),
# ROUNDS times, the cases alternating round by round; the table gives the
# median wall time of the build, its CPU time (user + system of every
# process), and the peak resident size of its largest process
# (/usr/bin/time -f %M), which is the compiler's.
#
# Cases: one asset of 100 MiB, with and without TEXT; 300 assets of 64
# KiB to 1 MiB; each with the .incbin route binlist_embed takes here, by
# hand, and with the listing route (BINLIST_EMBED_LISTING), which for one
# large asset is measured on 8 MiB (a compiler takes minutes and GiB for
# the listing of 100 MiB).
#
# Usage: scripts/bench-embed.sh [ROUNDS]   (default 3)
#   BINLIST_BENCH_DIR: where its work directory is made (build/bench).
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/need.sh
want_build_tools
want cc gcc
want_file /usr/bin/time time
provide

ROUNDS=${1:-3}
SRC=$PWD
parent=${BINLIST_BENCH_DIR:-$PWD/build/bench}
mkdir -p "$parent"
W=$(mktemp -d "$parent/bench-embed.XXXXXX")
trap '[ -n "${BINLIST_BENCH_KEEP:-}" ] || rm -rf "$W"' EXIT

# binlist, installed into the work directory: the programs are not part
# of the builds timed.
cmake -S "$SRC" -B "$W/binlist" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build "$W/binlist" >/dev/null
cmake --install "$W/binlist" --prefix "$W/prefix" >/dev/null

MiB=$((1024 * 1024))
mkdir -p "$W/assets"
head -c $((100 * MiB)) /dev/urandom >"$W/assets/big.bin"
head -c $((8 * MiB)) "$W/assets/big.bin" >"$W/assets/mid.bin"
# 300 assets whose lengths run evenly from 64 KiB to 1 MiB.
for k in $(seq 1 300); do
  head -c $((64 * 1024 + (k - 1) * (MiB - 64 * 1024) / 299)) /dev/urandom >"$W/assets/a$k.bin"
done
many_bytes=$(cat "$W"/assets/a*.bin | wc -c)

# project NAME BODY: a project of one program, main.c, and BODY.
project() {
  mkdir -p "$W/$1"
  printf 'int main(void) { return 0; }\n' >"$W/$1/main.c"
  cat >"$W/$1/CMakeLists.txt" <<CMAKE
cmake_minimum_required(VERSION 3.25)
project($1 LANGUAGES C)
add_executable(app main.c)
$2
CMAKE
}
# hand FILE SYMBOL: a source that places FILE by hand.
hand() {
  printf '__asm__(".pushsection .rodata.%s,\\"a\\"\\n.globl %s\\n.type %s, \\"object\\"\\n%s:\\n.incbin \\"%s\\"\\n.size %s, . - %s\\n.popsection\\n");\n' \
    "$2" "$2" "$2" "$2" "$1" "$2" "$2"
}
embed_body() { printf 'find_package(binlist CONFIG REQUIRED)\n%s\n' "$1"; }

project one "$(embed_body "binlist_embed(app NAME big INPUT $W/assets/big.bin)")"
project one_text "$(embed_body "binlist_embed(app NAME big INPUT $W/assets/big.bin TEXT)")"
project one_listing "$(embed_body "binlist_embed(app NAME mid INPUT $W/assets/mid.bin)")"
project one_hand "target_sources(app PRIVATE big.c)"
hand "$W/assets/big.bin" big >"$W/one_hand/big.c"
calls="" sources=""
for k in $(seq 1 300); do
  calls+="binlist_embed(app NAME a$k INPUT $W/assets/a$k.bin)"$'\n'
  sources+=" a$k.c"
done
project many "$(embed_body "$calls")"
project many_listing "$(embed_body "$calls")"
project many_hand "target_sources(app PRIVATE$sources)"
for k in $(seq 1 300); do hand "$W/assets/a$k.bin" "a$k" >"$W/many_hand/a$k.c"; done

CASES=(one one_text one_hand one_listing many many_hand many_listing)
for c in "${CASES[@]}"; do
  args=()
  [[ $c == *_listing ]] && args=(-DBINLIST_EMBED_LISTING=ON)
  cmake -S "$W/$c" -B "$W/$c/build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_PREFIX_PATH="$W/prefix" \
    "${args[@]}" >"$W/$c.configure" 2>&1 || { cat "$W/$c.configure"; exit 1; }
done
ROUTES=$(for c in one one_listing many many_listing; do grep -h 'binlist_embed routes' "$W/$c.configure" | sed "s/^-- /$c: /"; done)

STARTED=$(date -u '+%F %H:%M UTC')
LOAD_BEFORE=$(cut -d' ' -f1-3 /proc/loadavg)
: >"$W/times"
for ((r = 0; r < ROUNDS; r++)); do
  n=${#CASES[@]}
  for ((k = 0; k < n; k++)); do
    c=${CASES[(k + r) % n]}
    cmake --build "$W/$c/build" --target clean >/dev/null
    /usr/bin/time -f '%e %U %S %M' -o "$W/time" cmake --build "$W/$c/build" >"$W/$c.log" 2>&1 ||
      { tail -20 "$W/$c.log"; exit 1; }
    echo "$c $(cat "$W/time")" >>"$W/times"
  done
done

# median CASE COLUMN: the median of a column (2 wall, 3 user, 4 system, 5 KiB).
median() {
  awk -v c="$1" -v k="$2" '$1 == c { print (k == 0 ? $3 + $4 : $k) }' "$W/times" | sort -g |
    awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
row() {  # row LABEL CASE BASE
  local t m
  t=$(median "$2" 2) m=$(median "$2" 5)
  printf '| %s | %.2f s | %.1f s | %.0f MiB | %s | %s |\n' "$1" "$t" "$(median "$2" 0)" "$(awk -v m="$m" 'BEGIN { print m / 1024 }')" \
    "$(awk -v a="$t" -v b="$(median "$3" 2)" 'BEGIN { printf "%.2f", a / b }')" \
    "$(awk -v a="$m" -v b="$(median "$3" 5)" 'BEGIN { printf "%.2f", a / b }')"
}
echo "$ROUNDS rounds of a clean build (cmake --build, Ninja, $(cc --version | head -1), CMAKE_BUILD_TYPE=Release); medians."
echo "Ratios are to .incbin by hand in the same rounds; the listing rows' to the same."
echo
echo "| build | time | CPU | peak memory | time ratio | memory ratio |"
echo "|---|---|---|---|---|---|"
row "one asset of 100 MiB, binlist_embed (.incbin)" one one_hand
row "one asset of 100 MiB, binlist_embed, TEXT" one_text one_hand
row "one asset of 100 MiB, .incbin by hand" one_hand one_hand
row "one asset of 8 MiB, binlist_embed, listing route" one_listing one_hand
row "300 assets, $((many_bytes / MiB)) MiB, binlist_embed (.incbin)" many many_hand
row "300 assets, .incbin by hand" many_hand many_hand
row "300 assets, binlist_embed, listing route" many_listing many_hand
echo
echo "TEXT against no TEXT, 100 MiB: peak memory $(awk -v a="$(median one_text 5)" -v b="$(median one 5)" 'BEGIN { printf "%.2f", a / b }')," \
  "time $(awk -v a="$(median one_text 2)" -v b="$(median one 2)" 'BEGIN { printf "%.2f", a / b }')."
echo
echo "Routes, as the configure lines name them:"
printf '%s\n' "$ROUTES" | cut -c1-160 | sed 's/^/  /'
echo
echo "Machine: $(nproc) of $(nproc --all) cores, $(awk -F': ' '/model name/ { print $2; exit }' /proc/cpuinfo), $(df -hT "$W" | awk 'NR == 2 { print $2 }') file system."
echo "Run from $STARTED; load average $LOAD_BEFORE before the rounds, $(cut -d' ' -f1-3 /proc/loadavg) after them."
