#!/usr/bin/env bash
# Times a group of 1,000 files (binlist_embed_group) against the same
# files embedded one binlist_embed call each, and the lookup of every name
# of the group by its index, and prints Markdown tables. The files' lengths
# run evenly from 4 KiB to 64 KiB. Each build is a CMake project built
# with Ninja from clean (the outputs removed, the configure kept), ROUNDS
# times, the cases alternating round by round, on the object route and on
# the .incbin route; the configure is timed too. The lookup finds each of
# the 1,000 names (copies of them, not the index's own) 1,000 times over,
# in C (<name>_find) and in C++ (binlist::<name>::find at run time).
#
# Usage: scripts/bench-group.sh [ROUNDS]   (default 3)
#   BINLIST_BENCH_DIR: where its work directory is made (build/bench).
#   BINLIST_BENCH_JOBS: the jobs of each build (6, for a shared machine).
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/need.sh
want_build_tools
want cc gcc
want c++ g++
want_file /usr/bin/time time
provide

ROUNDS=${1:-3}
export CMAKE_BUILD_PARALLEL_LEVEL=${BINLIST_BENCH_JOBS:-6}
SRC=$PWD
parent=${BINLIST_BENCH_DIR:-$PWD/build/bench}
mkdir -p "$parent"
W=$(mktemp -d "$parent/bench-group.XXXXXX")
trap '[ -n "${BINLIST_BENCH_KEEP:-}" ] || rm -rf "$W"' EXIT

cmake -S "$SRC" -B "$W/binlist" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build "$W/binlist" >/dev/null
cmake --install "$W/binlist" --prefix "$W/prefix" >/dev/null

N=1000
mkdir -p "$W/files/sub"
for k in $(seq 1 $N); do
  d=files
  [ $((k % 4)) = 0 ] && d=files/sub
  head -c $((4096 + (k - 1) * (65536 - 4096) / (N - 1))) /dev/urandom >"$W/$d/f$k.bin"
done
bytes=$(cat "$W"/files/*.bin "$W"/files/sub/*.bin | wc -c)

project() {  # project NAME LANGUAGES BODY
  mkdir -p "$W/$1"
  printf 'int main(void) { return 0; }\n' >"$W/$1/main.c"
  cat >"$W/$1/CMakeLists.txt" <<CMAKE
cmake_minimum_required(VERSION 3.25)
project($1 LANGUAGES $2)
set(CMAKE_CXX_STANDARD 20)
find_package(binlist CONFIG REQUIRED)
add_executable(app main.c)
$3
CMAKE
}
calls=""
for f in "$W"/files/*.bin "$W"/files/sub/*.bin; do
  name=${f#"$W"/files/}
  name=${name//\//_}
  calls+="binlist_embed(app NAME ${name%.bin} INPUT $f)"$'\n'
done
project group C "binlist_embed_group(app NAME g DIRECTORY $W/files RECURSIVE)"
project each C "$calls"

CASES=(group each group_incbin each_incbin)
cp -r "$W/group" "$W/group_incbin"
cp -r "$W/each" "$W/each_incbin"
: >"$W/times"
for c in "${CASES[@]}"; do
  args=()
  [[ $c == *_incbin ]] && args=(-DBINLIST_EMBED_ROUTE=incbin)
  /usr/bin/time -f '%e' -o "$W/time" cmake -S "$W/$c" -B "$W/$c/build" -G Ninja \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_PREFIX_PATH="$W/prefix" "${args[@]}" >"$W/$c.configure" 2>&1 ||
    { cat "$W/$c.configure"; exit 1; }
  echo "$c.configure $(cat "$W/time") 0 0 0" >>"$W/times"
done
ROUTES=$(for c in "${CASES[@]}"; do grep -h 'binlist_embed routes' "$W/$c.configure" | cut -c1-100 | sed "s/^-- /$c: /"; done)

STARTED=$(date -u '+%F %H:%M UTC')
LOAD_BEFORE=$(cut -d' ' -f1-3 /proc/loadavg)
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

# stat CASE COLUMN: "median (min..max)" of a column (2 wall, 3 user, 4 system).
values() { awk -v c="$1" -v k="$2" '$1 == c { print $k }' "$W/times" | sort -g; }
median() {
  values "$1" "$2" | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
stat() { printf '%.2f s (%s..%s)' "$(median "$1" "$2")" "$(values "$1" "$2" | head -1)" "$(values "$1" "$2" | tail -1)"; }
ratio() { awk -v a="$(median "$1" 2)" -v b="$(median "$2" 2)" 'BEGIN { printf "%.2f", a / b }'; }

# The lookups: the group built once more with a program that times them.
project lookup "C CXX" "target_sources(app PRIVATE lookup.cpp)
binlist_embed_group(app NAME g DIRECTORY $W/files RECURSIVE)"
cat >"$W/lookup/main.c" <<'C'
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "binlist/g.h"

double cxx_lookups(char **names, unsigned long *lengths, unsigned long n, int rounds);

int main(void)
{
    enum { rounds = 1000 };
    unsigned long n = g_count, k, found = 0, length;
    char **names = malloc(n * sizeof *names);
    unsigned long *lengths = malloc(n * sizeof *lengths);
    struct binlist_group_entry e;
    struct timespec a, b;
    int r;
    for (k = 0; g_entry(k, &e); ++k) {
        names[k] = malloc(e.name_length);
        memcpy(names[k], e.name, e.name_length);
        lengths[k] = e.name_length;
    }
    clock_gettime(CLOCK_MONOTONIC, &a);
    for (r = 0; r < rounds; ++r)
        for (k = 0; k < n; ++k)
            found += g_find(names[k], lengths[k], &length) != 0;
    clock_gettime(CLOCK_MONOTONIC, &b);
    if (found != n * rounds)
        return 1;
    printf("%lu %.1f %.1f\n", n,
           ((b.tv_sec - a.tv_sec) * 1e9 + (b.tv_nsec - a.tv_nsec)) / ((double)n * rounds),
           cxx_lookups(names, lengths, n, rounds));
    return 0;
}
C
cat >"$W/lookup/lookup.cpp" <<'CXX'
#include <ctime>
#include <string_view>

#include "binlist/g.h"

extern "C" double cxx_lookups(char** names, unsigned long* lengths, unsigned long n, int rounds)
{
    std::timespec a, b;
    unsigned long found = 0;
    std::timespec_get(&a, TIME_UTC);
    for (int r = 0; r < rounds; ++r)
        for (unsigned long k = 0; k < n; ++k)
            found += binlist::g::find(std::string_view(names[k], lengths[k])) != nullptr;
    std::timespec_get(&b, TIME_UTC);
    if (found != n * static_cast<unsigned long>(rounds))
        return -1;
    return ((b.tv_sec - a.tv_sec) * 1e9 + (b.tv_nsec - a.tv_nsec)) / (double(n) * rounds);
}
CXX
cmake -S "$W/lookup" -B "$W/lookup/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_PREFIX_PATH="$W/prefix" >/dev/null
cmake --build "$W/lookup/build" >/dev/null
read -r count c_ns cxx_ns < <("$W/lookup/build/app")

echo "$ROUNDS rounds of a clean build (cmake --build, Ninja -j$CMAKE_BUILD_PARALLEL_LEVEL, $(cc --version | head -1), Release): median (min..max)."
echo "$N files, $((bytes / 1024)) KiB, from 4 KiB to 64 KiB; a quarter of them in a subdirectory."
echo
echo "| build | time | CPU (user) | ratio to one call each | configure |"
echo "|---|---|---|---|---|"
echo "| a group, object route | $(stat group 2) | $(stat group 3) | $(ratio group each) | $(median group.configure 2) s |"
echo "| one call each, object route | $(stat each 2) | $(stat each 3) | 1.00 | $(median each.configure 2) s |"
echo "| a group, .incbin route | $(stat group_incbin 2) | $(stat group_incbin 3) | $(ratio group_incbin each_incbin) | $(median group_incbin.configure 2) s |"
echo "| one call each, .incbin route | $(stat each_incbin 2) | $(stat each_incbin 3) | 1.00 | $(median each_incbin.configure 2) s |"
echo
echo "Lookup of each of the $count names, 1,000 times over: C ${c_ns} ns, C++ ${cxx_ns} ns a lookup."
echo
echo "Routes, as the configure lines name them:"
printf '%s\n' "$ROUTES" | sed 's/^/  /'
echo
echo "Machine: $(nproc) of $(nproc --all) cores, $(awk -F': ' '/model name/ { print $2; exit }' /proc/cpuinfo), $(df -hT "$W" | awk 'NR == 2 { print $2 }') file system."
echo "Run from $STARTED; load average $LOAD_BEFORE before the rounds, $(cut -d' ' -f1-3 /proc/loadavg) after them."
