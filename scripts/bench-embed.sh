#!/usr/bin/env bash
# Times binlist_embed inside a build against .incbin placed by hand, with
# the same bytes, the same compiler and the same flags, and prints Markdown
# tables. Each case is a whole build from clean (the configure kept; the
# outputs removed untimed), ROUNDS times, the cases rotating round by
# round. For each: the wall time and the CPU time (user + system of every
# process) of the build, and its peak memory: the sum over the whole
# build, as the peak of a memory cgroup of its own where one can be made
# (page cache the build writes included), labelled as the largest single
# process (GNU time -f %M) where not. Each figure is the median with
# min..max beside it; each ratio is taken round by round, between builds
# of the same bytes, and given the same way.
#
# Cases: one asset of 100 MiB; 300 assets of 64 KiB; 8 MiB; each with the
# route binlist_embed takes here (the object binlist-embed writes), its
# .incbin route, .incbin by hand, and for 8 MiB and 300 assets the listing
# route (a compiler takes about 15 GiB for the listing of 100 MiB, which
# this machine is not to be asked for); 100 MiB again with -flto in the
# flags and with gcc's IPO and the asset in a static library; the GNU make
# and Meson recipes of docs/embedding.md against the CMake build of the
# same two files.
#
# Usage: scripts/bench-embed.sh [ROUNDS]   (default 3)
#   BINLIST_BENCH_DIR: where its work directory is made (build/bench).
#   BINLIST_BENCH_JOBS: the parallel jobs of each build (6).
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/need.sh
want_build_tools
want cc gcc
want make make
want meson meson
want_file /usr/bin/time time
provide

ROUNDS=${1:-3}
JOBS=${BINLIST_BENCH_JOBS:-6}
SRC=$PWD
parent=${BINLIST_BENCH_DIR:-$PWD/build/bench}
mkdir -p "$parent"
W=$(mktemp -d "$parent/bench-embed.XXXXXX")
trap '[ -n "${BINLIST_BENCH_KEEP:-}" ] || rm -rf "$W"' EXIT

# binlist, installed into the work directory: the programs are not part
# of the builds timed.
cmake -S "$SRC" -B "$W/binlist" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build "$W/binlist" --parallel "$JOBS" >/dev/null
cmake --install "$W/binlist" --prefix "$W/prefix" >/dev/null
BIN=$W/prefix/bin

# The build's memory: a memory cgroup of its own below this script's
# (cgroup v2's memory.peak, or v1's memory.max_usage_in_bytes).
CGROUP='' PEAK_FILE='' MEMORY_IS='the largest process (GNU time %M)'
v2=$(sed -n 's/^0:://p' /proc/self/cgroup)
v1=$(sed -n 's/^[0-9]*:memory:\(.*\)$/\1/p' /proc/self/cgroup)
for dir in "/sys/fs/cgroup$v2" "/sys/fs/cgroup/unified$v2"; do
  if [ -n "$v2" ] && [ -f "$dir/memory.current" ] && mkdir "$dir/binlist-bench-$$" 2>/dev/null; then
    if [ -f "$dir/binlist-bench-$$/memory.peak" ]; then
      CGROUP=$dir PEAK_FILE=memory.peak MEMORY_IS='the build, a cgroup v2 memory.peak (page cache included)'
    fi
    rmdir "$dir/binlist-bench-$$"
    [ -n "$CGROUP" ] && break
  fi
done
if [ -z "$CGROUP" ] && [ -n "$v1" ] && mkdir "/sys/fs/cgroup/memory$v1/binlist-bench-$$" 2>/dev/null; then
  rmdir "/sys/fs/cgroup/memory$v1/binlist-bench-$$"
  CGROUP=/sys/fs/cgroup/memory$v1 PEAK_FILE=memory.max_usage_in_bytes
  MEMORY_IS='the build, a cgroup v1 memory.max_usage_in_bytes (page cache included)'
fi

MiB=$((1024 * 1024))
mkdir -p "$W/assets"
head -c $((100 * MiB)) /dev/urandom >"$W/assets/big.bin"
head -c $((8 * MiB)) /dev/urandom >"$W/assets/mid.bin"
for k in $(seq 1 300); do head -c $((64 * 1024)) /dev/urandom >"$W/assets/a$k.bin"; done

# project NAME BODY [FLAGS]: a CMake project of one program, main.c, and
# BODY.
project() {
  mkdir -p "$W/$1"
  printf 'int main(void) { return 0; }\n' >"$W/$1/main.c"
  cat >"$W/$1/CMakeLists.txt" <<CMAKE
cmake_minimum_required(VERSION 3.25)
project($1 LANGUAGES C)
find_package(binlist CONFIG REQUIRED)
add_executable(app main.c)
$2
CMAKE
}
# hand FILE SYMBOL: a source that places FILE by hand, as a careful hand
# would on ELF: read-only, typed, sized.
hand() {
  printf '__asm__(".pushsection .rodata.%s,\\"a\\"\\n.globl %s\\n.type %s, \\"object\\"\\n%s:\\n.incbin \\"%s\\"\\n.size %s, . - %s\\n.popsection\\n");\n' \
    "$2" "$2" "$2" "$2" "$1" "$2" "$2"
}
# Sources placed by hand are compiled without LTO, as they must be to
# link from a static library under IPO.
no_lto='set_source_files_properties(${HAND} PROPERTIES COMPILE_OPTIONS -fno-lto)'

CASES=()
declare -A ARGS=()
# case NAME BODY [CMAKE-ARGS...]
case_() { project "$1" "$2"; CASES+=("$1"); ARGS[$1]="${*:3}"; }
for size in big mid; do
  case_ "${size}_object" "binlist_embed(app NAME $size INPUT $W/assets/$size.bin)"
  case_ "${size}_incbin" "binlist_embed(app NAME $size INPUT $W/assets/$size.bin)" -DBINLIST_EMBED_ROUTE=incbin
  case_ "${size}_hand" "set(HAND $size.c)
target_sources(app PRIVATE $size.c)"
  hand "$W/assets/$size.bin" "$size" >"$W/${size}_hand/$size.c"
done
case_ mid_listing "binlist_embed(app NAME mid INPUT $W/assets/mid.bin)" -DBINLIST_EMBED_ROUTE=listing
calls="" sources=""
for k in $(seq 1 300); do
  calls+="binlist_embed(app NAME a$k INPUT $W/assets/a$k.bin)"$'\n'
  sources+=" a$k.c"
done
case_ many_object "$calls"
case_ many_incbin "$calls" -DBINLIST_EMBED_ROUTE=incbin
case_ many_listing "$calls" -DBINLIST_EMBED_ROUTE=listing
case_ many_hand "set(HAND$sources)
target_sources(app PRIVATE$sources)"
for k in $(seq 1 300); do hand "$W/assets/a$k.bin" "a$k" >"$W/many_hand/a$k.c"; done
# -flto, and gcc's IPO with the asset in a static library.
case_ lto_object "binlist_embed(app NAME big INPUT $W/assets/big.bin)" -DCMAKE_C_FLAGS=-flto
case_ lto_hand "set(HAND big.c)
$no_lto
target_sources(app PRIVATE big.c)" -DCMAKE_C_FLAGS=-flto
cp "$W/big_hand/big.c" "$W/lto_hand/"
case_ ipo_object "add_library(assets STATIC lib.c)
target_link_libraries(app PRIVATE assets)
binlist_embed(assets NAME big INPUT $W/assets/big.bin)" -DCMAKE_INTERPROCEDURAL_OPTIMIZATION=ON
case_ ipo_hand "add_library(assets STATIC lib.c big.c)
set(HAND big.c)
$no_lto
target_link_libraries(app PRIVATE assets)" -DCMAKE_INTERPROCEDURAL_OPTIMIZATION=ON
cp "$W/big_hand/big.c" "$W/ipo_hand/"
for c in ipo_object ipo_hand; do
  printf 'int lib_nothing(void) { return 0; }\n' >"$W/$c/lib.c"
  # The program reads the array alone.
  printf 'extern const unsigned char big[];\nint main(void) { return big[0] == 1; }\n' >"$W/$c/main.c"
done
# The recipes of docs/embedding.md, 8 MiB and a small image each, and the
# CMake build of the same two files.
snippet() {
  awk -v mark="<!-- readme-test: embed-tool/$1 -->" '
    $0 == mark { found = 1; next }
    found == 1 && /^```/ { found = 2; next }
    found == 2 && /^```/ { exit }
    found == 2 { print }' "$SRC/docs/embedding.md"
}
for c in make meson cmake_recipe; do
  mkdir -p "$W/$c/assets" "$W/$c/boot"
  ln -sf "$W/assets/mid.bin" "$W/$c/assets/logo.png"
  cp "$SRC/examples/embed/hello.exe" "$W/$c/boot/boot.exe"
  snippet main.c >"$W/$c/main.c"
done
snippet Makefile >"$W/make/Makefile"
snippet meson.build >"$W/meson/meson.build"
cat >"$W/cmake_recipe/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.25)
project(app LANGUAGES C)
find_package(binlist CONFIG REQUIRED)
add_executable(app main.c)
binlist_embed(app NAME logo INPUT assets/logo.png)
binlist_embed(app NAME boot INPUT boot/boot.exe IMAGE)
CMAKE
sed -i 's,#include "\(boot\|logo\)\.h",#include "binlist/\1.h",' "$W/cmake_recipe/main.c"
CASES+=(cmake_recipe make meson)
(cd "$W/meson" && PATH="$BIN:$PATH" meson setup build >/dev/null)

for c in "${CASES[@]}"; do
  [ -f "$W/$c/CMakeLists.txt" ] || continue
  # shellcheck disable=SC2086  # the arguments of each case, split
  cmake -S "$W/$c" -B "$W/$c/build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_PREFIX_PATH="$W/prefix" \
    ${ARGS[$c]:-} >"$W/$c.configure" 2>&1 || { cat "$W/$c.configure"; exit 1; }
done
ROUTES=$(for c in big_object big_incbin mid_listing many_object lto_object ipo_object cmake_recipe; do
  grep -h 'binlist_embed routes' "$W/$c.configure" | sed "s/^-- /$c: /"; done)

# clean CASE: removes what the build of CASE makes, untimed.
clean() {
  case $1 in
    make) (cd "$W/make" && rm -f ./*.o ./*.h ./*.d app) ;;
    meson) ninja -C "$W/meson/build" -t clean >/dev/null ;;
    *) cmake --build "$W/$1/build" --target clean >/dev/null ;;
  esac
}
# build CASE: the build of CASE.
build() {
  case $1 in
    make) make -C "$W/make" -s -j "$JOBS" ;;
    meson) ninja -C "$W/meson/build" -j "$JOBS" ;;
    *) cmake --build "$W/$1/build" --parallel "$JOBS" ;;
  esac
}
# timed CASE: one build of CASE, its line in the times: case, wall, user,
# system, largest process (KiB), build (KiB or empty).
timed() {
  local group='' peak=''
  if [ -n "$CGROUP" ]; then
    group=$CGROUP/binlist-bench-$$-$1
    mkdir "$group"
  fi
  PATH="$BIN:$PATH" /usr/bin/time -f '%e %U %S %M' -o "$W/time" \
    bash -c '[ -z "$1" ] || echo $$ >"$1/cgroup.procs"; shift; "$@"' _ "$group" build "$1" >"$W/$1.log" 2>&1 ||
    { tail -20 "$W/$1.log"; exit 1; }
  if [ -n "$group" ]; then
    peak=$(( $(cat "$group/$PEAK_FILE") / 1024 ))
    rmdir "$group" 2>/dev/null || true
  fi
  echo "$1 $(cat "$W/time") $peak" >>"$W/times"
}
export -f build
export W JOBS

STARTED=$(date -u '+%F %H:%M UTC')
LOAD_BEFORE=$(cut -d' ' -f1-3 /proc/loadavg)
: >"$W/times"
for ((r = 0; r < ROUNDS; r++)); do
  n=${#CASES[@]}
  for ((k = 0; k < n; k++)); do
    c=${CASES[(k + r) % n]}
    clean "$c"
    timed "$c"
  done
done

# stats VALUES...: "median (min..max)" of the values.
stats() {
  printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END {
    m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
    printf "%s %s %s\n", m, v[1], v[NR] }'
}
# column CASE K: the K-th figure of each round of CASE (2 wall, 3 user,
# 4 system, 5 largest process, 6 build; 0 user + system), in round order.
column() {
  awk -v c="$1" -v k="$2" '$1 == c { print (k == 0 ? $3 + $4 : $k) }' "$W/times"
}
memory_column() { if [ -n "$CGROUP" ]; then echo 6; else echo 5; fi; }
# ratios A B K: the ratio of A to B round by round, of figure K.
ratios() { paste -d' ' <(column "$1" "$3") <(column "$2" "$3") | awk '{ printf "%.3f\n", $1 / $2 }'; }
show() {  # show FORMAT UNIT SCALE VALUES...: "median UNIT (min..max)", scaled
  local format=$1 unit=$2 scale=$3 m lo hi
  shift 3
  read -r m lo hi < <(stats "$@")
  awk -v m="$m" -v lo="$lo" -v hi="$hi" -v s="$scale" -v f="$format" -v u="$unit" \
    'BEGIN { printf f u " (" f ".." f ")", m / s, lo / s, hi / s }'
}
row() {  # row LABEL CASE [BASE]
  local t c mem big times memories tr='' mr=''
  mapfile -t t < <(column "$2" 2)
  mapfile -t c < <(column "$2" 0)
  mapfile -t mem < <(column "$2" "$(memory_column)")
  mapfile -t big < <(column "$2" 5)
  if [ -n "${3:-}" ]; then
    mapfile -t times < <(ratios "$2" "$3" 2)
    mapfile -t memories < <(ratios "$2" "$3" "$(memory_column)")
    tr=$(show '%.2f' '' 1 "${times[@]}") mr=$(show '%.2f' '' 1 "${memories[@]}")
  fi
  printf '| %s | %s | %s | %s | %s | %s | %s |\n' "$1" "$(show '%.2f' ' s' 1 "${t[@]}")" \
    "$(show '%.2f' ' s' 1 "${c[@]}")" "$(show '%.0f' ' MiB' 1024 "${mem[@]}")" \
    "$(show '%.0f' ' MiB' 1024 "${big[@]}")" "$tr" "$mr"
}
echo "$ROUNDS rounds of a clean build ($JOBS jobs, Ninja unless named, $(cc --version | head -1), Release)."
echo "Medians, min..max beside them; ratios round by round, each to the build named, of the same bytes."
echo "Peak memory: $MEMORY_IS; beside it, the largest process (GNU time %M). The memory ratio is of the first."
echo
echo "| build | time | CPU | peak memory | largest process | time ratio | memory ratio |"
echo "|---|---|---|---|---|---|---|"
row "100 MiB, binlist_embed (object), to .incbin by hand" big_object big_hand
row "100 MiB, binlist_embed (.incbin), to .incbin by hand" big_incbin big_hand
row "100 MiB, .incbin by hand" big_hand
row "100 MiB, -flto, binlist_embed (object), to .incbin by hand" lto_object lto_hand
row "100 MiB, -flto, .incbin by hand (-fno-lto)" lto_hand
row "100 MiB, gcc IPO, static library, binlist_embed (object), to by hand" ipo_object ipo_hand
row "100 MiB, gcc IPO, static library, .incbin by hand (-fno-lto)" ipo_hand
row "300 × 64 KiB, binlist_embed (object), to .incbin by hand" many_object many_hand
row "300 × 64 KiB, binlist_embed (.incbin), to .incbin by hand" many_incbin many_hand
row "300 × 64 KiB, binlist_embed (listing), to .incbin by hand" many_listing many_hand
row "300 × 64 KiB, .incbin by hand" many_hand
row "8 MiB, binlist_embed (object), to .incbin by hand" mid_object mid_hand
row "8 MiB, binlist_embed (.incbin), to .incbin by hand" mid_incbin mid_hand
row "8 MiB, binlist_embed (listing), to .incbin by hand" mid_listing mid_hand
row "8 MiB, .incbin by hand" mid_hand
row "8 MiB and an image, GNU make recipe, to the CMake build" make cmake_recipe
row "8 MiB and an image, Meson recipe, to the CMake build" meson cmake_recipe
row "8 MiB and an image, CMake, binlist_embed (object)" cmake_recipe
echo
echo "Routes, as the configure lines name them:"
printf '%s\n' "$ROUTES" | cut -c1-160 | sed 's/^/  /'
echo
echo "Machine: $(nproc) of $(nproc --all) cores, $(awk -F': ' '/model name/ { print $2; exit }' /proc/cpuinfo), $(df -hT "$W" | awk 'NR == 2 { print $2 }') file system."
echo "Run from $STARTED; load average $LOAD_BEFORE before the rounds, $(cut -d' ' -f1-3 /proc/loadavg) after them."
