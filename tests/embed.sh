#!/usr/bin/env bash
# binlist_embed where firmware is built: a consumer that calls it from a
# subdirectory, for an ALIAS, with an input made by a custom command and
# one made in another directory, NAME stdio beside <cstdio>, a path that
# holds "/*" and "*/" and one that holds a trigraph ("??-") for a C target
# in a standard mode, a library and a program that embed under one NAME,
# the lengths in static_assert, C++-only options and a precompiled header;
# with Ninja, Makefiles and Ninja Multi-Config, which switches
# configurations without work. Names that would not compile are refused.
# Cross-compiled consumers: the README's aarch64 example through
# FetchContent and against the install, run under qemu, and built again
# with another compiler for this machine; a Cortex-M one with binlist as a
# subdirectory (also with Ninja Multi-Config) and against the install; an
# i686 one against the install, run under qemu (also in the build that the
# install test makes as a distribution would); a Cortex-M one fetched, and
# an AVR one with its array in flash. What places an array (ALIGN,
# SECTION, ATTRIBUTES), TEXT, PUBLIC, a program of the project as INPUT,
# a renamed NAME, a missing INPUT, unity builds, strict warnings around
# binlist's own build, the example under clang -Werror, the configure time
# of a C target against a C++ one, and the recipes for make, Meson and the
# shell, with the programs and with binlist-embed. Each route (the object
# binlist-embed writes, .incbin, the listing) under ccache in depend mode,
# with CCACHE_BASEDIR and two trees, preprocessed here and compiled where
# the asset is not, with -flto, with gcc's IPO and a static library, and
# exported from a hidden shared library; paths that build files give a
# meaning to; a backslash, ';', ':' under make and ALIGN 16384 on COFF
# refused. Every consumer finds the binlist under test alone: HOME is a new
# directory, and PATH holds nothing of the old one.
# Usage: tests/embed.sh SOURCE-DIR BUILD-DIR
set -u
SRC=$(cd "$1" && pwd)
BUILD=$(cd "$2" && pwd)
. "$SRC/tests/lib.sh"
T=$ROOT

isolate_from_user
P=$T/prefix
PACKAGE=$P/share/cmake/binlist
timeout 600 cmake --install "$BUILD" --prefix "$P" >/dev/null || fail "cmake --install"

# no_work WHAT BUILD [ARGS...]: a build again does nothing.
no_work() {
  timeout 600 cmake --build "$2" "${@:3}" >"$T/log" 2>&1
  check "$1: $(grep -E 'Listing|Building|Linking' "$T/log" | head -3)" grep -q 'no work to do' "$T/log"
}
# cross COMMAND...: runs COMMAND without the build machine's compiler
# flags, which a distribution's build exports and which a compiler for
# another target may refuse (avr-gcc refuses -ffile-prefix-map).
cross() {
  local saved status
  saved=$(export -p | grep -E '^declare -x (CFLAGS|CXXFLAGS|CPPFLAGS|LDFLAGS)=')
  unset CFLAGS CXXFLAGS CPPFLAGS LDFLAGS
  "$@"
  status=$?
  eval "$saved"
  return $status
}
# have TOOL...: all are here, and the cross cases are not switched off.
have() {
  [ "${BINLIST_CROSS:-1}" != 0 ] || return 1
  for tool; do command -v "$tool" >/dev/null || return 1; done
}

# A 32-bit consumer of the install, run under qemu. Run from the build
# that the install test makes as a distribution would (a multiarch libdir),
# this case alone is left to it, the rest to the outer run.
if have i686-linux-gnu-g++ qemu-i386; then
  I=$T/i686
  mkdir -p "$I"
  head -c 1000 /dev/urandom >"$I/data.bin"
  cat >"$I/i686.cmake" <<'CMAKE'
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_CXX_COMPILER i686-linux-gnu-g++)
CMAKE
  cat >"$I/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.25)
project(i686 LANGUAGES CXX)
find_package(binlist 1.0 CONFIG REQUIRED)
add_executable(dump main.cpp)
binlist_embed(dump NAME data INPUT data.bin)
CMAKE
  printf '#include <cstdio>\n#include "binlist/data.h"\nstatic_assert(sizeof(void*) == 4 && sizeof data == 1000, "");\nint main() { return std::fwrite(data, 1, data_size, stdout) != data_size; }\n' >"$I/main.cpp"
  cross builds "an i686 consumer builds against the install" "$I" "$I/build" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$I/i686.cmake" -DCMAKE_PREFIX_PATH="$P"
  check "the i686 program writes the file's bytes" \
    sh -c "qemu-i386 -L /usr/i686-linux-gnu '$I/build/dump' | cmp -s - '$I/data.bin'"
else
  skip "an i686 consumer" "needs g++-i686-linux-gnu and qemu-user, and BINLIST_CROSS not 0"
fi
outer_run "the other embedding cases"

# --- the rules of naming and placing, in one consumer
R=$T/rules
mkdir -p "$R/*odd*" "$R/sub" "$R/maker" "$R/tri??-" "$R/tri~"
printf 'HELLO' >"$R/*odd*/in.bin"
# "??-" is a trigraph of "~" to a C compiler in a standard mode.
printf 'TRI' >"$R/tri??-/in.bin"
printf 'BAD' >"$R/tri~/in.bin"
printf 'abc' >"$R/sub/data.bin"
printf 'LIB' >"$R/lib.bin"
printf 'made elsewhere' >"$R/maker/other.src"
cat >"$R/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.25)
project(rules LANGUAGES C CXX)
if(BINLIST_SOURCE_DIR)
  add_subdirectory("${BINLIST_SOURCE_DIR}" binlist EXCLUDE_FROM_ALL)
else()
  find_package(binlist CONFIG REQUIRED)
endif()
add_subdirectory(maker)
add_library(lib STATIC lib.c)
add_library(app_x STATIC lib.c)
add_executable(app main.cpp)
add_executable(rules::app ALIAS app)
# Its C++ source comes after the call, in a generator expression.
add_executable(late)
target_compile_options(late PRIVATE -Werror -Wnon-virtual-dtor)
binlist_embed(late NAME data INPUT sub/data.bin)
target_sources(late PRIVATE $<$<BOOL:1>:late.cpp>)
target_link_libraries(app PRIVATE lib)
target_compile_features(app PRIVATE cxx_std_20)
set_target_properties(app PROPERTIES CXX_EXTENSIONS OFF)
target_compile_options(app PRIVATE -Wall -Wextra -Wpedantic -Werror -Wnon-virtual-dtor)
target_precompile_headers(app PRIVATE <vector>)
target_compile_definitions(app PRIVATE SOURCE="${CMAKE_SOURCE_DIR}" BINARY="${CMAKE_BINARY_DIR}")
binlist_embed(rules::app NAME stdio INPUT "*odd*/in.bin")
binlist_embed(lib NAME data SYMBOL lib_data INPUT lib.bin)
set_target_properties(lib PROPERTIES C_STANDARD 99 C_EXTENSIONS OFF)
binlist_embed(lib NAME tri INPUT "tri??-/in.bin" PUBLIC)
add_custom_command(OUTPUT made.bin
                   COMMAND "${CMAKE_COMMAND}" -E copy "${CMAKE_CURRENT_SOURCE_DIR}/lib.bin" made.bin
                   DEPENDS lib.bin VERBATIM)
binlist_embed(app NAME made INPUT made.bin)
binlist_embed(app NAME other INPUT "${CMAKE_BINARY_DIR}/maker/other.bin" DEPENDS make_other)
add_subdirectory(sub)
if(KEYWORD)
  binlist_embed(app NAME int INPUT lib.bin)
endif()
if(CLASH)
  binlist_embed(app NAME data_size INPUT lib.bin)
endif()
if(RESERVED)
  binlist_embed(app NAME __LINE__ INPUT lib.bin)
endif()
if(UNDERSCORE)
  binlist_embed(app NAME logo SYMBOL _start INPUT lib.bin)
endif()
if(EMPTY)
  binlist_embed(app NAME logo INPUT lib.bin SYMBOL "")
endif()
if(DEFINED ALIGN)
  binlist_embed(app NAME logo INPUT lib.bin ALIGN ${ALIGN})
endif()
if(SECTION)
  binlist_embed(app NAME logo INPUT lib.bin SECTION "${SECTION}")
endif()
if(ATTRIBUTES)
  binlist_embed(app NAME logo INPUT lib.bin ATTRIBUTES "${ATTRIBUTES}")
endif()
if(MISSING)
  binlist_embed(app NAME logo INPUT sub/lgo.bin)
endif()
if(FOLDER)
  binlist_embed(app NAME logo INPUT sub)
endif()
if(BACKSLASH)
  binlist_embed(app NAME logo INPUT [[sub\data.bin]])
endif()
if(SEMICOLON)
  binlist_embed(app NAME logo INPUT "sub/data.bin;lib.bin")
endif()
CMAKE
# Two targets whose names and NAMEs run into one another, from here.
printf 'binlist_embed(app NAME data INPUT data.bin)\nbinlist_embed(app NAME x_data INPUT data.bin)\nbinlist_embed(app_x NAME data SYMBOL lib_data INPUT data.bin)\n' \
  >"$R/sub/CMakeLists.txt"
cat >"$R/maker/CMakeLists.txt" <<'CMAKE'
add_custom_command(OUTPUT other.bin
                   COMMAND "${CMAKE_COMMAND}" -E copy "${CMAKE_CURRENT_SOURCE_DIR}/other.src" other.bin
                   DEPENDS other.src VERBATIM)
add_custom_target(make_other DEPENDS other.bin)
CMAKE
printf '#include "binlist/data.h"\nint lib_first(void) { return lib_data[0]; }\n' >"$R/lib.c"
printf '#include "binlist/data.h"\nint main() { return data[2] != 0x63; }\n' >"$R/late.cpp"
cat >"$R/main.cpp" <<'CPP'
// Each array holds its file's bytes; the C library's stdio is not hidden.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "binlist/data.h"
#include "binlist/made.h"
#include "binlist/other.h"
#include "binlist/stdio.h"
#include "binlist/tri.h"

extern "C" int lib_first();

static_assert(sizeof(stdio) == 5);
static_assert(std::size(data) == 3);

static bool Same(const char* path, const unsigned char* bytes, unsigned long size)
{
    std::ifstream in(path, std::ios::binary);
    const std::string file{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    return file.size() == size && std::memcmp(file.data(), bytes, size) == 0;
}

int main()
{
    const bool same = Same(SOURCE "/*odd*/in.bin", stdio, stdio_size) &&
                      Same(SOURCE "/sub/data.bin", data, data_size) &&
                      Same(SOURCE "/tri?\?-/in.bin", tri, tri_size) &&
                      Same(BINARY "/made.bin", made, made_size) &&
                      Same(BINARY "/maker/other.bin", other, other_size) && lib_first() == 'L';
    std::FILE* out = stdout;
    std::fputs(same ? "same\n" : "DIFFERENT\n", out);
    return same ? 0 : 1;
}
CPP
for build in "Ninja installed" "Unix Makefiles source"; do
  generator=${build% *} how=${build##* }
  B=$R/build-$how
  args=(-DCMAKE_PREFIX_PATH="$P")
  [ "$how" = source ] && args=(-DBINLIST_SOURCE_DIR="$SRC")
  builds "the rules project builds ($generator, $how)" "$R" "$B" -G "$generator" "${args[@]}"
  check "each array holds its file ($generator, $how)" sh -c "'$B/app' | grep -qx same"
  check "a source C++ only later is compiled as C++ ($generator, $how)" "$B/late"
  # A header deleted by hand is made again, whatever the generator.
  rm -f "$B/binlist_embed/app/include/binlist/stdio.h"
  timeout 600 cmake --build "$B" >"$T/log" 2>&1
  check "a header deleted by hand is made again ($generator, $how): $(grep -m2 -E 'error|Error' "$T/log")" \
    sh -c "test -f '$B/binlist_embed/app/include/binlist/stdio.h' && '$B/app' | grep -qx same"
done
no_work "nothing to do when nothing changed (Ninja)" "$R/build-installed"
# A file of the same length is listed and compiled again, and nothing that
# includes its header is.
printf 'HOLLA' >"$R/*odd*/in.bin"
timeout 600 cmake --build "$R/build-installed" >"$T/log" 2>&1
check "a new file of the same length is embedded again, and nothing that includes its header compiled: $(cat "$T/log")" \
  sh -c "grep -q 'Embedding stdio made other in app' '$T/log' && ! grep -q '\.o\$' '$T/log'"
check "and the program has the new bytes" sh -c "'$R/build-installed/app' | grep -qx same"
M=$R/build-multi
builds "the rules project builds (Ninja Multi-Config, Debug)" "$R" "$M" -G "Ninja Multi-Config" \
  -DBINLIST_SOURCE_DIR="$SRC"
timeout 900 cmake --build "$M" --config Release >"$T/log" 2>&1 || { tail -20 "$T/log"; fail "Release builds"; }
no_work "switching back to Debug rebuilds nothing" "$M" --config Debug
no_work "switching again to Release rebuilds nothing" "$M" --config Release
check "each array holds its file (Ninja Multi-Config)" sh -c "'$M/Release/app' | grep -qx same"
# Names that would not compile or link, each refused with a message.
for refused in "KEYWORD:binlist_embed: NAME int is a C or C++ keyword" \
               "RESERVED:binlist_embed: NAME __LINE__ is reserved in C and C++" \
               "UNDERSCORE:binlist_embed: SYMBOL _start is reserved in C and C++" \
               "EMPTY:usage: binlist_embed(<target> NAME <name> INPUT <file>" \
               "CLASH:binlist_embed: the C name data_size in target app would be both the size of NAME data and the array of NAME data_size" \
               "ALIGN=48:binlist_embed: ALIGN 48 is not a power of two from 1 to 268435456" \
               "ALIGN=0:binlist_embed: ALIGN 0 is not a power of two" \
               "ALIGN=536870912:binlist_embed: ALIGN 536870912 is not a power of two from 1 to 268435456" \
               "SECTION=.data x:binlist_embed: SECTION .data x is not a section name" \
               "ATTRIBUTES=__attribute__((used)) {:binlist_embed: ATTRIBUTES __attribute__((used)) { is not a list of attributes: it holds '{'" \
               "ATTRIBUTES=__attribute__((used):binlist_embed: ATTRIBUTES __attribute__((used) is not a list of attributes: its parentheses or brackets do not pair" \
               "MISSING:binlist_embed: INPUT sub/lgo.bin of NAME logo in target app is no file, and no custom command of its directory makes it: looked for $R/sub/lgo.bin and $R/MISSING/sub/lgo.bin" \
               "FOLDER:binlist_embed: INPUT sub of NAME logo is a directory: $R/sub" \
               "BACKSLASH:binlist_embed: INPUT sub\\data.bin of NAME logo holds a backslash, which the build's tools take for a separator or an escape on this machine" \
               "SEMICOLON:binlist_embed: INPUT sub/data.bin;lib.bin of NAME logo holds ';'"; do
  setting=${refused%%:*}
  [[ $setting == *=* ]] || setting=$setting=ON
  timeout 600 cmake -S "$R" -B "$R/${setting%%=*}" -G Ninja -DCMAKE_PREFIX_PATH="$P" "-D$setting" >"$T/log" 2>&1
  check "refused: ${refused#*:}: $(grep -A2 'CMake Error' "$T/log")" \
    sh -c "tr -s ' \n' '  ' <'$T/log' | grep -qF \"\$1\"" _ "${refused#*:}"
  rm -rf "${R:?}/${setting%%=*}"
done

# --- where an array goes, and what a library's users and a text see: one
# consumer in C, built as a unity build, against the install
A=$T/assets
mkdir -p "$A/shaders"
printf 'void main() {}\n' >"$A/shaders/main.glsl"
head -c 3000 /dev/urandom >"$A/texture.bin"
cat >"$A/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.25)
project(assets LANGUAGES C)
find_package(binlist CONFIG REQUIRED)
add_executable(bootloader boot.c)
add_library(assets STATIC assets.c)
binlist_embed(assets PUBLIC NAME shader INPUT shaders/main.glsl TEXT)
binlist_embed(assets NAME texture INPUT texture.bin ALIGN 4096 SECTION binlist_flash)
add_executable(game game.c)
target_link_libraries(game PRIVATE assets)
binlist_embed(game NAME bootloader_image INPUT $<TARGET_FILE:bootloader> DEPENDS bootloader)
target_compile_definitions(game PRIVATE SOURCE="${CMAKE_SOURCE_DIR}" BOOTLOADER="$<TARGET_FILE:bootloader>")
if(BROKEN)
  binlist_embed(game NAME broken INPUT ${BROKEN} ${BROKEN_OPTION})
endif()
CMAKE
printf 'int main(void) { return 0; }\n' >"$A/boot.c"
printf '#include "binlist/texture.h"\nunsigned long texture_sum(void) { unsigned long s = 0, k; for (k = 0; k < texture_size; ++k) s += texture[k]; return s; }\n' >"$A/assets.c"
cat >"$A/game.c" <<'C'
/* The shader is a C string of its file's length; the bootloader is the
   program the build made. */
#include <stdio.h>
#include <string.h>

#include "binlist/bootloader_image.h"
#include "binlist/shader.h"

unsigned long texture_sum(void);

static int same(const char *path, const unsigned char *bytes, unsigned long size)
{
    unsigned char buffer[1 << 16];
    FILE *in = fopen(path, "rb");
    size_t got = in ? fread(buffer, 1, sizeof buffer, in) : 0;
    if (in) fclose(in);
    return got == size && memcmp(buffer, bytes, size) == 0;
}

int main(void)
{
    int ok = sizeof shader == shader_size + 1 && strlen((const char *)shader) == shader_size &&
             same(SOURCE "/shaders/main.glsl", shader, shader_size) &&
             same(BOOTLOADER, bootloader_image, bootloader_image_size) && texture_sum() > 0;
    puts(ok ? "same" : "DIFFERENT");
    return !ok;
}
C
printf 'not an executable, though long enough for a header' >"$A/notmz.exe"
# Each route: .incbin where the compiler takes it (here it does), and the
# listing when it is asked for.
for route in object incbin listing; do
  B=$A/build-$route
  args=(-DBINLIST_EMBED_ROUTE="$route")
  [ "$route" = listing ] && args=(-DBINLIST_EMBED_LISTING=ON)
  builds "a library's assets, placed, as text and a program as input, build (unity, $route)" "$A" "$B" \
    -G Ninja -DCMAKE_PREFIX_PATH="$P" -DCMAKE_UNITY_BUILD=ON "${args[@]}"
  case $route in
    object) line='-- binlist_embed routes: assets object (elf64-x86-64); game object (elf64-x86-64)' ;;
    incbin) line='-- binlist_embed routes: assets .incbin (BINLIST_EMBED_ROUTE); game .incbin (BINLIST_EMBED_ROUTE)' ;;
    listing) line='-- binlist_embed routes: assets listing (BINLIST_EMBED_LISTING); game listing (BINLIST_EMBED_LISTING)' ;;
  esac
  check "the configure line names the route ($route): $(grep 'binlist_embed routes' "$T/log")" grep -qxF -- "$line" "$T/log"
  inc=$B/binlist_embed/assets/include/binlist/texture.inc
  placed=$(grep -c '^__asm__("\\t\.incbin' "$inc" 2>/dev/null)
  case $route in
    object) placed=$([ -f "$B/binlist_embed/assets/texture.o" ] && [ ! -e "$inc" ] && echo object) ;;
  esac
  check "the array is placed by the route ($route): $placed" \
    sh -c "[ '$route' = incbin ] && [ '$placed' = 1 ] || { [ '$route' = listing ] && [ '$placed' = 0 ]; } ||
           { [ '$route' = object ] && [ '$placed' = object ]; }"
  check "TEXT, PUBLIC and \$<TARGET_FILE:...> give the files' bytes ($route)" sh -c "'$B/game' | grep -qx same"
  # objdump -t: address, flags, section, alignment or size, name.
  texture=$(objdump -t "$B/game" | awk '$NF == "texture"')
  check "SECTION and ALIGN place the array ($route): $texture" \
    sh -c "printf '%s\n' '$texture' | awk '\$4 == \"binlist_flash\" && \$5 ~ /0bb8\$/ { ok = 1 } END { exit !ok }' &&
           [ \$(( 0x$(printf '%s' "$texture" | cut -c1-16) % 4096 )) = 0 ]"
  compiled=texture.c.o
  [ "$route" = object ] && compiled=binlist_embed/assets/texture.o
  check "the generated sources are not in the unity source ($route)" \
    sh -c "! grep -l 'binlist_embed' '$B'/CMakeFiles/*/Unity/*.c >/dev/null 2>&1 && grep -q '$compiled' '$B/build.ninja'"
  no_work "nothing to do when nothing changed ($route)" "$B"
  check "and ninja -n says so ($route)" sh -c "ninja -C '$B' -n | grep -q 'no work to do'"
  # made FILE...: the files among FILE that the last build wrote.
  stamp_files() { touch -d '-1 min' "$@" 2>/dev/null; touch "$T/since"; }
  made() { local f; for f; do [ "$f" -nt "$T/since" ] && printf '%s ' "${f##*/}"; done; }
  objects=("$B/binlist_embed/assets/shader.o" "$B/binlist_embed/assets/texture.o")
  [ "$route" = object ] && stamp_files "${objects[@]}"
  cp "$A/shaders/main.glsl" "$T/shader.keep"
  printf 'void main() { discard; }\n' >"$A/shaders/main.glsl"
  timeout 600 cmake --build "$B" >"$T/log" 2>&1
  if [ "$route" = object ]; then
    check "a changed asset makes its own object alone ($route): $(made "${objects[@]}")" \
      sh -c "[ '$(made "${objects[@]}")' = 'shader.o ' ] && '$B/game' | grep -qx same"
  else
    check "a changed asset compiles its own source, and what includes its header ($route): $(grep -c '\.o$' "$T/log")" \
      sh -c "grep -q 'shader.c.o' '$T/log' && ! grep -q 'texture.c.o' '$T/log' && '$B/game' | grep -qx same"
  fi
  cp "$T/shader.keep" "$A/shaders/main.glsl"
  timeout 600 cmake --build "$B" >/dev/null 2>&1
  # A file of the same length: its own object alone.
  [ "$route" = object ] && stamp_files "${objects[@]}"
  head -c 3000 /dev/urandom >"$A/texture.bin"
  timeout 600 cmake --build "$B" >"$T/log" 2>&1
  if [ "$route" = object ]; then
    check "one touched asset rebuilds one object, and compiles nothing ($route): $(made "${objects[@]}")" \
      sh -c "[ '$(made "${objects[@]}")' = 'texture.o ' ] && ! grep -q '\.c\.o' '$T/log' && '$B/game' | grep -qx same"
  else
    check "one touched asset rebuilds one object ($route): $(grep -o '[a-z_]*\.c\.o' "$T/log" | sort -u | tr '\n' ' ')" \
      sh -c "[ \"\$(grep -o '[a-z_]*\.c\.o' '$T/log' | sort -u)\" = texture.c.o ] && '$B/game' | grep -qx same"
  fi
  touch "$A/boot.c"
  timeout 600 cmake --build "$B" >"$T/log" 2>&1
  # CMake 3.26 and later give COMMENT its generator expressions evaluated.
  check "a program rebuilt is embedded again ($route)" \
    grep -qE "Listing (\\\$<TARGET_FILE:bootloader>|$B/bootloader) as bootloader_image|Embedding bootloader_image in game" "$T/log"
  # An input that the program refuses fails the build with its message:
  # an empty file (also under TEXT, whose array would not be empty) and
  # an image of no MZ executable.
  for broken in "empty.bin:TEXT:Sourcefile has illegal size" "notmz.exe:IMAGE:Illegal EXE-identification in exefile"; do
    IFS=: read -r file option message <<<"$broken"
    : >"$A/empty.bin"
    timeout 600 cmake -S "$A" -B "$B" -DBROKEN="$file" -DBROKEN_OPTION="$option" >"$T/log" 2>&1 &&
      timeout 600 cmake --build "$B" >>"$T/log" 2>&1
    status=$?
    stopped='binlist_embed: listing failed'
    [ "$route" = object ] && stopped="binlist-embed: $message"
    check "$file ($option) fails the build with the program's message ($route): $(grep -A3 'binlist.embed: ' "$T/log" | head -4)" \
      sh -c "[ $status != 0 ] && grep -qF '$message' '$T/log' && grep -qF '$stopped' '$T/log'"
  done
  timeout 600 cmake -S "$A" -B "$B" -UBROKEN -UBROKEN_OPTION >/dev/null 2>&1
done

# --- a renamed NAME leaves no header that still compiles
N=$T/renamed
mkdir -p "$N" && printf 'LOGO' >"$N/logo.bin"
printf 'cmake_minimum_required(VERSION 3.25)\nproject(renamed LANGUAGES C)\nfind_package(binlist CONFIG REQUIRED)\nadd_executable(app main.c)\nbinlist_embed(app NAME ${LOGO} INPUT logo.bin)\n' >"$N/CMakeLists.txt"
printf '#include "binlist/logo.h"\nint main(void) { return logo[0] != 0x4c; }\n' >"$N/main.c"
builds "a program with NAME logo builds" "$N" "$N/build" -G Ninja -DCMAKE_PREFIX_PATH="$P" -DLOGO=logo
timeout 600 cmake -S "$N" -B "$N/build" -DLOGO=brand >"$T/log" 2>&1
timeout 600 cmake --build "$N/build" >"$T/log" 2>&1
check "NAME logo renamed brand: the old header is gone, and the compile says so: $(grep -E 'error' "$T/log" | head -2)" \
  sh -c "grep -q 'binlist/logo.h: No such file' '$T/log' && ! grep -q 'undefined reference' '$T/log' &&
         ls '$N/build/binlist_embed/app/include/binlist' | tr '\n' ' ' | grep -qx 'brand.h '"

# --- a shared library built with hidden visibility exports what its
# ATTRIBUTES make visible, array and size, and a -Werror user of its
# header is not warned of the attributes of the definition alone
L=$T/visible
mkdir -p "$L"
head -c 500 /dev/urandom >"$L/blob.bin"
cat >"$L/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.25)
project(visible LANGUAGES C)
find_package(binlist CONFIG REQUIRED)
add_library(blob SHARED lib.c)
set_target_properties(blob PROPERTIES C_VISIBILITY_PRESET hidden)
target_compile_options(blob PRIVATE -Wall -Wextra -Werror)
binlist_embed(blob PUBLIC NAME blob INPUT blob.bin
              ATTRIBUTES "__attribute__((__used__, __visibility__(\"default\")))" __attribute__((__retain__)))
binlist_embed(blob NAME hid INPUT blob.bin)
add_executable(reader main.c)
target_compile_options(reader PRIVATE -Wall -Wextra -Werror)
target_link_libraries(reader PRIVATE blob)
CMAKE
printf '#include "binlist/hid.h"\nint lib_hid(void) { return hid[0]; }\n' >"$L/lib.c"
printf '#include <stdio.h>\n#include "binlist/blob.h"\nint main(void) { return fwrite(blob, 1, blob_size, stdout) != blob_size; }\n' >"$L/main.c"
builds "a hidden-visibility library exports what ATTRIBUTES make visible, and its header warns of nothing" \
  "$L" "$L/build" -G Ninja -DCMAKE_PREFIX_PATH="$P"
exported=$(nm -D --defined-only "$L/build/libblob.so" 2>&1 | awk '{ print $NF }' | grep -E '^(blob|blob_size|hid|hid_size)$' | tr '\n' ' ')
check "the array and its size are exported, and what the preset hides is not: $exported" \
  test "$exported" = "blob blob_size "
check "and the program reads the bytes through the library" \
  sh -c "'$L/build/reader' | cmp -s - '$L/blob.bin'"

# --- a library installed with the headers of its PUBLIC calls, used
# through find_package where binlist is not installed
U=$T/installed-lib
mkdir -p "$U/lib" "$U/user"
head -c 700 /dev/urandom >"$U/lib/logo.bin"
cat >"$U/lib/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.25)
project(assetlib LANGUAGES C)
find_package(binlist CONFIG REQUIRED)
add_library(assetlib STATIC lib.c)
binlist_embed(assetlib PUBLIC NAME logo INPUT logo.bin)
target_include_directories(assetlib PUBLIC $<INSTALL_INTERFACE:include>)
binlist_embed_include_directory(assetlib headers)
install(DIRECTORY "${headers}/binlist" DESTINATION include FILES_MATCHING PATTERN "*.h")
install(TARGETS assetlib EXPORT assetlib ARCHIVE DESTINATION lib)
install(EXPORT assetlib DESTINATION lib/cmake/assetlib FILE assetlibConfig.cmake)
CMAKE
printf '#include "binlist/logo.h"\nint logo_first(void) { return logo[0]; }\n' >"$U/lib/lib.c"
cat >"$U/user/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.25)
project(user LANGUAGES C)
find_package(assetlib CONFIG REQUIRED)
add_executable(user main.c)
target_link_libraries(user PRIVATE assetlib)
CMAKE
printf '#include <stdio.h>\n#include "binlist/logo.h"\nint main(void) { return fwrite(logo, 1, logo_size, stdout) != logo_size; }\n' >"$U/user/main.c"
builds "a library with a PUBLIC call builds" "$U/lib" "$U/lib/build" -G Ninja -DCMAKE_PREFIX_PATH="$P"
timeout 600 cmake --install "$U/lib/build" --prefix "$U/prefix" >"$T/log" 2>&1 || fail "the library installs: $(tail -3 "$T/log")"
check "its headers are installed, and nothing else of binlist_embed's: $(cd "$U/prefix" && find include -type f | tr '\n' ' ')" \
  test "$(cd "$U/prefix" && find include -type f)" = include/binlist/logo.h
builds "a program uses the installed library through find_package, with no binlist installed" \
  "$U/user" "$U/user/build" -G Ninja -DCMAKE_PREFIX_PATH="$U/prefix"
check "and reads the library's bytes" sh -c "'$U/user/build/user' | cmp -s - '$U/lib/logo.bin'"

# --- a consumer whose global warnings are strict builds binlist with it,
# every program, with each compiler
for cxx in g++ clang++; do
  command -v "$cxx" >/dev/null || { skip "strict global warnings ($cxx)" "needs $cxx"; continue; }
  S=$T/strict-$cxx
  mkdir -p "$S" && printf 'STRICT' >"$S/data.bin"
  cat >"$S/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.25)
project(strict LANGUAGES C CXX)
add_compile_options(-Wall -Wextra -Wpedantic -Wconversion -Wsign-conversion -Wshadow -Werror)
add_subdirectory("${BINLIST_SOURCE_DIR}" binlist)
add_executable(app main.c)
binlist_embed(app NAME data INPUT data.bin)
CMAKE
  printf '#include "binlist/data.h"\nint main(void) { return data[0] != 0x53; }\n' >"$S/main.c"
  cc=gcc; [ "$cxx" = clang++ ] && cc=clang
  builds "binlist builds under a consumer's -Wconversion -Wsign-conversion -Wshadow -Werror ($cxx)" \
    "$S" "$S/build" -G Ninja -DBINLIST_SOURCE_DIR="$SRC" -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_C_COMPILER="$cc"
  check "and its four programs are built ($cxx)" test -x "$S/build/binlist/programs/IMGDBLST"
done

# --- the example under clang with -Werror
if command -v clang++ >/dev/null; then
  E=$T/example-clang
  cp -r "$SRC/examples/embed" "$E"
  builds "the example builds under clang -Wall -Wextra -Wpedantic -Werror" "$E" "$E/build" -G Ninja \
    -DCMAKE_PREFIX_PATH="$P" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    "-DCMAKE_CXX_FLAGS=-Wall -Wextra -Wpedantic -Werror" "-DCMAKE_C_FLAGS=-Wall -Wextra -Wpedantic -Werror"
  check "and runs" "$E/build/embed_example"
else
  skip "the example under clang" "needs clang"
fi

# --- configure time grows with the calls, not their square: a C target
# with many assets against a C++ one, in the same run
K=$T/many
mkdir -p "$K/assets"
for k in $(seq 1 1500); do printf 'x' >"$K/assets/a$k.bin"; done
printf 'int main(void) { return 0; }\n' >"$K/main.c" && cp "$K/main.c" "$K/main.cpp"
cat >"$K/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.25)
project(many LANGUAGES C CXX)
find_package(binlist CONFIG REQUIRED)
add_executable(app main.${SUFFIX})
foreach(k RANGE 1 1500)
  binlist_embed(app NAME a${k} INPUT assets/a${k}.bin)
endforeach()
CMAKE
configure_ms() {
  local started
  started=$(date +%s%N)
  timeout 600 cmake -S "$K" -B "$K/build-$1" -G Ninja -DCMAKE_PREFIX_PATH="$P" -DSUFFIX="$1" >"$T/log" 2>&1 ||
    { tail -5 "$T/log" >&2; echo 999999999; return; }
  echo $(( ($(date +%s%N) - started) / 1000000 ))
}
# Once each to warm up the compiler checks, then measured.
configure_ms c >/dev/null; configure_ms cpp >/dev/null
rm -rf "$K/build-c" "$K/build-cpp"
c_ms=$(configure_ms c) cpp_ms=$(configure_ms cpp)
check "a C target with 1500 assets configures in at most twice the time of a C++ one: $c_ms ms against $cpp_ms ms" \
  test "$c_ms" -le $(( 2 * cpp_ms + 1000 ))
# Built, its 1500 objects take more than one command can hold: as many
# runs of binlist-embed as keep each within the shell's limit.
timeout 900 cmake --build "$K/build-c" >"$T/log" 2>&1
check "1500 assets build, each array in the program, in $(grep -c 'Embedding' "$T/log") runs: $(tail -2 "$T/log")" \
  sh -c "[ \$(nm '$K/build-c/app' | grep -c ' R a[0-9]*\$') = 1500 ] && [ \$(grep -c 'Embedding' '$T/log') -ge 2 ]"

# --- builds outside CMake: the recipes for GNU make, Meson and a shell
# loop, each with a listing that fails, whose message it shows
O=$T/outside
for recipe in make meson shell; do
  mkdir -p "$O/$recipe/assets" "$O/$recipe/boot"
  head -c 100 /dev/urandom >"$O/$recipe/assets/logo.png"
  cp "$SRC/examples/embed/hello.exe" "$O/$recipe/boot/boot.exe"
  mkdir -p "$O/$recipe/binlist"
  snippet main.cpp >"$O/$recipe/main.cpp"
  snippet make/logo.h >"$O/$recipe/binlist/logo.h"
  snippet make/logo.h | sed 's/logo/boot/g' >"$O/$recipe/binlist/boot.h"
  snippet make/logo.c >"$O/$recipe/logo.c"
  snippet make/logo.c | sed 's/logo/boot/g' >"$O/$recipe/boot.c"
done
run_outside() { (cd "$O/$1" && PATH="$P/${BINLIST_BINDIR:-bin}:$PATH" timeout 600 "${@:2}"); }
snippet make/Makefile >"$O/make/Makefile"
run_outside make make -s >"$T/log" 2>&1
check "the make rules build, silent under make -s: $(head -5 "$T/log")" \
  sh -c "test ! -s '$T/log' && '$O/make/app' | grep -q '^100 bytes of logo'"
: >"$O/make/assets/logo.png"
run_outside make make -s >"$T/log" 2>&1
status=$?
check "an empty file stops make -s with the program's message, and make's status 2: $(cat "$T/log")" \
  sh -c "test $status = 2 && grep -q 'Sourcefile has illegal size' '$T/log'"
if command -v meson >/dev/null; then
  snippet meson/meson.build >"$O/meson/meson.build"
  if run_outside meson meson setup build >"$T/log" 2>&1 && run_outside meson ninja -C build >"$T/log" 2>&1 &&
     "$O/meson/build/app" | grep -q '^100 bytes of logo'; then pass
  else tail -20 "$T/log"; fail "the Meson generator builds"; fi
  check "and Ninja shows the programs' lines of a success: $(head -5 "$T/log")" \
    sh -c "[ \$(grep -c '^Ready!!!' '$T/log') = 2 ]"
  : >"$O/meson/assets/logo.png"
  run_outside meson ninja -C build >"$T/log" 2>&1
  status=$?
  check "an empty file stops the Meson build with the program's message" \
    sh -c "test $status != 0 && grep -q 'Sourcefile has illegal size' '$T/log'"
else
  skip "the Meson generator" "needs meson"
fi
snippet shell/listings.sh >"$O/shell/listings.sh"
printf 'more' >"$O/shell/assets/data.bin"
run_outside shell sh -e listings.sh >"$T/log" 2>&1
check "the shell loop lists every file, quietly: $(head -3 "$T/log")" \
  sh -c "test ! -s '$T/log' && cd '$O/shell' && printf '#include \"binlist/logo.h\"\\n#define xxxxxx logo\\nconst\\n#include \"listings/logo.inc\"\\n#undef xxxxxx\\nconst unsigned long logo_size = sizeof logo;\\n' >l.c &&
         cc -c l.c && grep -q '0x6D, 0x6F, 0x72, 0x65' listings/data.inc"
: >"$O/shell/assets/empty.bin"
run_outside shell sh listings.sh >"$T/log" 2>&1
status=$?
check "an empty file stops the shell loop with the program's message and status: $(cat "$T/log")" \
  sh -c "test $status = 1 && grep -q '^assets/empty.bin: .*' '$T/log' && grep -q 'Sourcefile has illegal size' '$T/log'"
# Two files whose names differ in the extension alone would make one
# listing: the loop stops rather than lose one.
rm "$O/shell/assets/empty.bin"
head -c 10 /dev/urandom >"$O/shell/assets/logo.bmp"
run_outside shell sh listings.sh >"$T/log" 2>&1
status=$?
check "two files for one listing stop the shell loop: $(cat "$T/log")" \
  sh -c "test $status = 1 && grep -qF 'assets/logo.png: listings/logo.inc' '$T/log'"

# --- the recipes with binlist-embed, for GNU make and Meson: the bytes,
# nothing to do again, and a changed file makes its own object alone
for recipe in make meson; do
  E=$T/embed-tool-$recipe
  mkdir -p "$E/assets" "$E/boot"
  head -c 100 /dev/urandom >"$E/assets/logo.png"
  cp "$SRC/examples/embed/hello.exe" "$E/boot/boot.exe"
  snippet embed-tool/main.c >"$E/main.c"
  tool() { (cd "$E" && PATH="$P/${BINLIST_BINDIR:-bin}:$PATH" timeout 600 "$@"); }
  case $recipe in
    make)
      snippet embed-tool/Makefile >"$E/Makefile"
      build() { tool make -s; }
      idle() { tool make -q app; }
      app=$E/app dir=$E ;;
    meson)
      command -v meson >/dev/null || { skip "the Meson recipe with binlist-embed" "needs meson"; continue; }
      snippet embed-tool/meson.build >"$E/meson.build"
      tool meson setup build >"$T/log" 2>&1 || { tail -20 "$T/log"; fail "meson setup with binlist-embed"; continue; }
      build() { tool ninja -C build; }
      idle() { tool ninja -C build -n | grep -q 'no work to do'; }
      app=$E/build/app dir=$E/build ;;
  esac
  build >"$T/log" 2>&1
  check "the $recipe recipe with binlist-embed builds: $(tail -5 "$T/log")" \
    sh -c "'$app' | grep -qx '100 bytes of logo, 42 bytes of boot image'"
  check "the logo's object holds the file's bytes ($recipe)" \
    sh -c "objcopy -O binary --only-section=.rodata.logo '$dir/logo.o' '$T/section' && cmp -s '$T/section' '$E/assets/logo.png'"
  check "a build again has nothing to do ($recipe)" idle
  touch -d '-1 min' "$dir/logo.o" "$dir/boot.o" "$dir/logo.h" && touch "$T/since"
  head -c 100 /dev/urandom >"$E/assets/logo.png"
  build >"$T/log" 2>&1
  check "a changed file of the same length makes its own object alone ($recipe): $(find "$dir" -maxdepth 1 -newer "$T/since" -name '*.[oh]' | tr '\n' ' ')" \
    sh -c "[ '$dir/logo.o' -nt '$T/since' ] && [ ! '$dir/boot.o' -nt '$T/since' ] && [ ! '$dir/logo.h' -nt '$T/since' ] &&
           objcopy -O binary --only-section=.rodata.logo '$dir/logo.o' '$T/section' && cmp -s '$T/section' '$E/assets/logo.png'"
done

# --- what caches, distributed compilers and whole-program optimisation
# do with each fast route: a program that writes its array, whose bytes
# are compared with the file's. ccache's own files are the case's.
D=$T/dump
mkdir -p "$D/assets"
head -c 4096 /dev/urandom >"$D/assets/data.bin"
cat >"$D/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.25)
project(dump LANGUAGES C)
find_package(binlist CONFIG REQUIRED)
add_executable(dump main.c)
if(LIBRARY)
  add_library(assets ${LIBRARY} lib.c)
  set_target_properties(assets PROPERTIES C_VISIBILITY_PRESET hidden)
  binlist_embed(assets PUBLIC NAME data INPUT assets/data.bin ${EXPORT})
  binlist_embed(assets NAME hid INPUT assets/data.bin)
  target_link_libraries(dump PRIVATE assets)
else()
  binlist_embed(dump NAME data INPUT assets/data.bin)
endif()
if(DEFINED TARGET_OPTIONS)
  target_compile_options(dump PRIVATE ${TARGET_OPTIONS})
  target_link_options(dump PRIVATE ${TARGET_OPTIONS})
endif()
CMAKE
printf '#include "binlist/hid.h"\nint assets_hid(void) { return hid[0]; }\n' >"$D/lib.c"
# The program reads the array alone (its length from the header), so that
# nothing else pulls its object out of a static library.
printf '#include <stdio.h>\n#include "binlist/data.h"\nint main(void) { return fwrite(data, 1, sizeof data, stdout) != sizeof data; }\n' >"$D/main.c"
same_bytes() { "$1/dump" | cmp -s - "$D/assets/data.bin"; }
# A same-length change of the file, then a clean build.
changed_clean() {
  head -c 4096 /dev/urandom >"$D/assets/data.bin"
  timeout 600 cmake --build "$1" --target clean >/dev/null 2>&1
  timeout 900 cmake --build "$1" >"$T/log" 2>&1
}
if command -v ccache >/dev/null; then
  export CCACHE_DIR=$D/ccache CCACHE_NOHASHDIR=1 CCACHE_DEPEND=1 CCACHE_BASEDIR=$D
  for route in object incbin; do
    B=$D/ccache-$route
    builds "a ccache build in depend mode ($route)" "$D" "$B" -G Ninja -DCMAKE_PREFIX_PATH="$P" \
      -DBINLIST_EMBED_ROUTE=$route -DCMAKE_C_COMPILER_LAUNCHER=ccache
    changed_clean "$B"
    check "ccache in depend mode embeds the new bytes of a same-length file ($route): $(tail -3 "$T/log")" same_bytes "$B"
    # Two trees of one source, one cache, paths relative to the
    # directory of both: the second tree takes the new bytes too.
    timeout 900 cmake --build "$B" >/dev/null 2>&1
    head -c 4096 /dev/urandom >"$D/assets/data.bin"
    builds "a second tree with CCACHE_BASEDIR ($route)" "$D" "$B-2" \
      -G Ninja -DCMAKE_PREFIX_PATH="$P" -DBINLIST_EMBED_ROUTE=$route -DCMAKE_C_COMPILER_LAUNCHER=ccache
    check "CCACHE_BASEDIR: a second tree embeds the new bytes ($route)" same_bytes "$B-2"
  done
  unset CCACHE_DIR CCACHE_NOHASHDIR CCACHE_DEPEND CCACHE_BASEDIR
else
  skip "ccache" "needs ccache"
fi
# Preprocessed here, compiled where the file's directory is not: what a
# distributed compiler does.
if [ "$(id -u)" = 0 ] && unshare -m true 2>/dev/null; then
  cat >"$D/remote-cc" <<'SH'
#!/bin/bash
# remote-cc COMPILER ARGS...: preprocesses here, then compiles the text in
# a mount namespace where HIDDEN is an empty directory.
pre=("$1") remote=("$1") out='' src=''
shift
while [ $# -gt 0 ]; do
  case $1 in
    -o) out=$2; shift ;;
    -c) ;;
    -MD|-MMD) pre+=("$1") ;;
    -MT|-MF|-MQ) pre+=("$1" "$2"); shift ;;
    -isystem|-include|-imacros|-iquote|-idirafter) pre+=("$1" "$2"); shift ;;
    -*) pre+=("$1"); remote+=("$1") ;;
    *) src=$1 ;;
  esac
  shift
done
"${pre[@]}" -E "$src" -o "$out.i" || exit
exec unshare -m sh -c 'mount -t tmpfs hidden "$1" && shift && exec "$@"' _ "$HIDDEN" "${remote[@]}" -c "$out.i" -o "$out"
SH
  chmod +x "$D/remote-cc"
  B=$D/remote
  HIDDEN=$D/assets builds "a build compiled where the asset's directory is empty (object)" "$D" "$B" \
    -G Ninja -DCMAKE_PREFIX_PATH="$P" -DCMAKE_C_COMPILER_LAUNCHER="$D/remote-cc"
  check "the distributed build embeds the file's bytes (object)" same_bytes "$B"
  check "and its compiles were preprocessed here" test -f "$B/CMakeFiles/dump.dir/main.c.o.i"
else
  skip "a distributed-style build" "needs root and unshare -m"
fi
# LTO in the flags, and gcc's IPO with the asset in a static library:
# each fast route is kept, and links.
for compiler in gcc clang; do
  command -v $compiler >/dev/null || { skip "LTO with $compiler" "needs $compiler"; continue; }
  for route in auto incbin; do
    B=$D/lto-$compiler-$route
    builds "-flto in CMAKE_C_FLAGS ($compiler, $route)" "$D" "$B" -G Ninja -DCMAKE_PREFIX_PATH="$P" \
      -DCMAKE_C_COMPILER=$compiler -DCMAKE_C_FLAGS=-flto -DBINLIST_EMBED_ROUTE=$route
    want=object
    [ $route = incbin ] && want=.incbin
    check "-flto keeps the $want route ($compiler): $(grep 'binlist_embed routes' "$T/log")" \
      sh -c "grep -q '^-- binlist_embed routes: dump $want' '$T/log' && '$B/dump' | cmp -s - '$D/assets/data.bin'"
  done
done
# In the flags of the configuration alone, the same.
B=$D/lto-release
builds "-flto in CMAKE_C_FLAGS_RELEASE (gcc, Release)" "$D" "$B" -G Ninja -DCMAKE_PREFIX_PATH="$P" \
  -DCMAKE_C_COMPILER=gcc -DCMAKE_BUILD_TYPE=Release "-DCMAKE_C_FLAGS_RELEASE=-O2 -flto"
check "keeps the object route: $(grep 'binlist_embed routes' "$T/log")" \
  sh -c "grep -qxF -- '-- binlist_embed routes: dump object (elf64-x86-64)' '$T/log' && '$B/dump' | cmp -s - '$D/assets/data.bin'"
for route in object incbin; do
  B=$D/ipo-$route
  builds "gcc IPO, the asset in a static library ($route)" "$D" "$B" -G Ninja -DCMAKE_PREFIX_PATH="$P" \
    -DCMAKE_C_COMPILER=gcc -DCMAKE_INTERPROCEDURAL_OPTIMIZATION=ON -DLIBRARY=STATIC -DBINLIST_EMBED_ROUTE=$route
  check "and the program that reads the array alone has its bytes ($route)" same_bytes "$B"
done
# The probe built with the target's own options: a program whose options
# ask for CET gets an asset object with the property, and options that
# make another kind of object than the configure's probe stop the build
# with binlist-embed's message naming both.
if [ "$(uname -m)" = x86_64 ]; then
  B=$D/cet
  builds "a program with -fcf-protection in its own options" "$D" "$B" -G Ninja -DCMAKE_PREFIX_PATH="$P" \
    -DTARGET_OPTIONS=-fcf-protection
  # The C library's start files have no such property here, so the
  # linked program has none: the objects are compared.
  property() { readelf -n "$1" 2>&1 | grep 'x86 feature'; }
  check "the asset's object has the CET property of the program's own: $(property "$B/binlist_embed/dump/data.o")" \
    sh -c "[ \"\$(readelf -n '$B/binlist_embed/dump/data.o' | grep 'x86 feature')\" = \"\$(readelf -n '$B/CMakeFiles/dump.dir/main.c.o' | grep 'x86 feature')\" ] &&
           readelf -n '$B/binlist_embed/dump/data.o' | grep -q 'x86 feature: IBT, SHSTK' && '$B/dump' | cmp -s - '$D/assets/data.bin'"
  timeout 600 cmake -S "$D" -B "$D/m32" -G Ninja -DCMAKE_PREFIX_PATH="$P" -DTARGET_OPTIONS=-m32 >"$T/log" 2>&1 &&
    timeout 600 cmake --build "$D/m32" >>"$T/log" 2>&1
  status=$?
  check "-m32 in the target's options stops the build, naming both kinds: $(grep 'binlist-embed: ' "$T/log")" \
    sh -c "[ $status != 0 ] && grep 'binlist-embed: ' '$T/log' | grep 'elf32-i386' | grep -q 'elf64-x86-64'"
else
  skip "the probe with the target's options" "needs an x86-64 machine"
fi
# EXPORT from a MinGW DLL, in every route: the DLL's export table names
# the array and its size, and the program, which reads the array alone,
# imports it.
if have x86_64-w64-mingw32-gcc x86_64-w64-mingw32-objdump; then
  printf 'set(CMAKE_SYSTEM_NAME Windows)\nset(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc)\n' >"$D/mingw.cmake"
  for route in object incbin listing; do
    B=$D/dll-$route
    cross builds "a MinGW DLL with an EXPORT asset ($route)" "$D" "$B" -G Ninja -DCMAKE_PREFIX_PATH="$P" \
      -DCMAKE_TOOLCHAIN_FILE="$D/mingw.cmake" -DLIBRARY=SHARED -DEXPORT=EXPORT -DBINLIST_EMBED_ROUTE=$route
    exported=$(x86_64-w64-mingw32-objdump -p "$B/libassets.dll" 2>&1 | sed -n '/Ordinal\/Name Pointer/,/^$/p' |
               grep -oE '(data|data_size|hid|hid_size)$' | tr '\n' ' ')
    # What the program takes from the DLL: the last word of each line of
    # the DLL's import table, whose other columns differ between
    # binutils 2.40 (vma, hint) and 2.44 (vma, ordinal, hint).
    imported=$(x86_64-w64-mingw32-objdump -p "$B/dump.exe" 2>&1 | sed -n '/DLL Name: libassets\.dll$/,/^$/p' |
               awk 'NR > 1 && NF && $1 != "vma:" { print $NF }' | tr '\n' ' ')
    check "the DLL exports the array and its size alone, and the program imports the array ($route): $exported; $imported" \
      test "$exported/$imported" = "data data_size /data "
  done
else
  skip "EXPORT from a MinGW DLL" "needs g++-mingw-w64-x86-64, and BINLIST_CROSS not 0"
fi
# No binlist-embed: a directory of programs without it, and an install of
# binlist from before it; .incbin, and the line says why.
mkdir -p "$D/old/bin"
cp "$P/${BINLIST_BINDIR:-bin}/RAWARRAY" "$P/${BINLIST_BINDIR:-bin}/IMGARRAY" "$D/old/bin/"
builds "programs without binlist-embed in BINLIST_HOST_BINDIR" "$D" "$D/old-bindir" -G Ninja -DCMAKE_PREFIX_PATH="$P" \
  -DBINLIST_HOST_BINDIR="$D/old/bin"
check "take .incbin, and say why: $(grep 'binlist_embed routes' "$T/log")" \
  sh -c "grep -qxF -- '-- binlist_embed routes: dump .incbin (BINLIST_HOST_BINDIR holds no binlist-embed)' '$T/log' && '$D/old-bindir/dump' | cmp -s - '$D/assets/data.bin'"
cp -r "$P" "$D/old/prefix"
rm "$D/old/prefix/${BINLIST_BINDIR:-bin}/binlist-embed"
for file in "$D/old/prefix/share/cmake/binlist"/binlistTargets*.cmake; do
  sed -i -e 's/ binlist::binlist-embed//' -e '/^# Create imported target binlist::binlist-embed/,/^$/d' \
    -e '/^# Import target "binlist::binlist-embed"/,/^$/d' -e '/binlist::binlist-embed/d' "$file"
done
builds "an installed binlist without binlist-embed" "$D" "$D/old-install" -G Ninja -DCMAKE_PREFIX_PATH="$D/old/prefix"
check "takes .incbin, and says why: $(grep -E 'binlist_embed routes|CMake Error' "$T/log")" \
  sh -c "grep -qxF -- '-- binlist_embed routes: dump .incbin (the installed binlist has no binlist-embed)' '$T/log' && '$D/old-install/dump' | cmp -s - '$D/assets/data.bin'"
# EXPORT: a shared library with a hidden visibility preset exports the
# asset, and what it does not export stays hidden.
for route in object incbin listing; do
  B=$D/shared-$route
  builds "a hidden shared library with an EXPORT asset ($route)" "$D" "$B" -G Ninja -DCMAKE_PREFIX_PATH="$P" \
    -DLIBRARY=SHARED -DEXPORT=EXPORT -DBINLIST_EMBED_ROUTE=$route
  exported=$(nm -D --defined-only "$B/libassets.so" 2>&1 | awk '{ print $NF }' | grep -E '^(data|data_size|hid|hid_size)$' | tr '\n' ' ')
  check "EXPORT exports the array and its size alone ($route): $exported" test "$exported" = "data data_size "
  check "and the program reads the bytes through the library ($route)" same_bytes "$B"
done

# --- paths that build files give a meaning to, in every route with Ninja
# and with make: each array holds its file, whose bytes are its name;
# what make cannot carry (':') is refused at configure, naming it
O=$T/odd
mkdir -p "$O/in"
odd=('sp ace' 'dol$lar' 'ha#sh' 'per%cent' 'amp&' "quo'te" 'eq=ual' 'par(en)' 'bra[ck]' 'qu"ote' 'star*' 'brace{x}')
{
  printf 'cmake_minimum_required(VERSION 3.25)\nproject(odd LANGUAGES C)\nfind_package(binlist CONFIG REQUIRED)\n'
  printf 'add_executable(app main.c)\nif(COLON)\n  binlist_embed(app NAME colon INPUT [==[in/co:lon.bin]==])\nendif()\n'
  for k in "${!odd[@]}"; do printf 'binlist_embed(app NAME a%s INPUT [==[in/%s.bin]==])\n' "$k" "${odd[$k]}"; done
} >"$O/CMakeLists.txt"
{
  printf '#include <string.h>\n'
  for k in "${!odd[@]}"; do printf '#include "binlist/a%s.h"\n' "$k"; done
  printf 'int main(void)\n{\n    return 0'
  for k in "${!odd[@]}"; do
    printf '%s' "${odd[$k]}" >"$O/in/${odd[$k]}.bin"
    printf ' ||\n        a%s_size != %s || memcmp(a%s, "%s", %s) != 0' "$k" "${#odd[$k]}" "$k" "${odd[$k]//\"/\\\"}" "${#odd[$k]}"
  done
  printf ';\n}\n'
} >"$O/main.c"
printf 'colon' >"$O/in/co:lon.bin"
for generator in Ninja "Unix Makefiles"; do
  for route in object incbin listing; do
    B="$O/build-${generator%% *}-$route"
    builds "paths with ' \$#%%&=()[]\"*{}' build ($generator, $route)" "$O" "$B" -G "$generator" \
      -DCMAKE_PREFIX_PATH="$P" -DBINLIST_EMBED_ROUTE=$route
    check "and each array holds its file ($generator, $route)" "$B/app"
  done
done
timeout 600 cmake -S "$O" -B "$O/build-colon" -G "Unix Makefiles" -DCMAKE_PREFIX_PATH="$P" -DCOLON=ON >"$T/log" 2>&1
check "a ':' that make cannot carry is refused: $(grep -A2 'CMake Error' "$T/log")" \
  sh -c "tr -s ' \n' '  ' <'$T/log' | grep -qF 'binlist_embed: INPUT in/co:lon.bin of NAME colon holds '\'':'\'', which a Makefile cannot carry'"
builds "and Ninja carries it" "$O" "$O/build-colon-ninja" -G Ninja -DCMAKE_PREFIX_PATH="$P" -DCOLON=ON

# An alignment that COFF cannot hold is refused at configure, in every
# route.
if have x86_64-w64-mingw32-gcc; then
  printf 'set(CMAKE_SYSTEM_NAME Windows)\nset(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc)\n' >"$O/mingw.cmake"
  printf 'cmake_minimum_required(VERSION 3.25)\nproject(aligned LANGUAGES C)\nfind_package(binlist CONFIG REQUIRED)\nadd_executable(app main.c)\nbinlist_embed(app NAME a INPUT in/amp&.bin ALIGN ${ALIGN})\n' >"$O/aligned.txt"
  mkdir -p "$O/aligned/in" && cp "$O/aligned.txt" "$O/aligned/CMakeLists.txt" && cp "$O/in/amp&.bin" "$O/aligned/in/"
  printf 'int main(void) { return 0; }\n' >"$O/aligned/main.c"
  for route in object incbin listing; do
    cross timeout 600 cmake -S "$O/aligned" -B "$O/aligned/build-$route" -G Ninja -DCMAKE_PREFIX_PATH="$P" \
      -DCMAKE_TOOLCHAIN_FILE="$O/mingw.cmake" -DBINLIST_EMBED_ROUTE=$route -DALIGN=16384 >"$T/log" 2>&1
    check "ALIGN 16384 is refused for COFF ($route): $(grep -A2 'CMake Error' "$T/log" | head -3)" \
      sh -c "tr -s ' \n' '  ' <'$T/log' | grep -qF 'binlist_embed: ALIGN 16384 is more than a COFF object holds: 8192 at most'"
  done
  cross builds "ALIGN 8192 is taken for COFF" "$O/aligned" "$O/aligned/build-8192" -G Ninja -DCMAKE_PREFIX_PATH="$P" \
    -DCMAKE_TOOLCHAIN_FILE="$O/mingw.cmake" -DALIGN=8192
  check "by the object route: $(grep 'binlist_embed routes' "$T/log")" \
    grep -qxF -- '-- binlist_embed routes: app object (coff-x86-64)' "$T/log"
else
  skip "ALIGN on COFF" "needs g++-mingw-w64-x86-64, and BINLIST_CROSS not 0"
fi

# --- cross-compiled consumers, each without the build machine's
# compiler flags (cross)
unset CFLAGS CXXFLAGS CPPFLAGS LDFLAGS
# The kind of object that CMake reads from the configure's probe is the
# one binlist-embed names, for each compiler here: the kind the build's
# probe is expected to have.
Q=$T/kinds
mkdir -p "$Q"
printf 'cmake_minimum_required(VERSION 3.25)\nproject(kinds LANGUAGES C)\nfind_package(binlist CONFIG REQUIRED)\n_binlist_embed_probe_kind(kind C)\nmessage(STATUS "kind: ${kind}")\n' \
  >"$Q/CMakeLists.txt"
"$P/${BINLIST_BINDIR:-bin}/binlist-embed" --print-probe-source >"$Q/probe.c"
for compiler in gcc clang i686-linux-gnu-gcc aarch64-linux-gnu-gcc s390x-linux-gnu-gcc "arm-none-eabi-gcc -mcpu=cortex-m4 -mthumb" \
                "avr-gcc -mmcu=atmega328p" x86_64-w64-mingw32-gcc i686-w64-mingw32-gcc; do
  read -r cc flags <<<"$compiler"
  have "$cc" || { skip "the probe's kind with $cc" "needs $cc, and BINLIST_CROSS not 0"; continue; }
  system=Linux
  case $cc in *mingw*) system=Windows ;; arm-none-eabi-gcc | avr-gcc) system=Generic ;; esac
  # shellcheck disable=SC2086  # the compiler's flags, split
  tool_kind=$($cc $flags -fno-lto -c "$Q/probe.c" -o "$Q/probe.o" && "$P/${BINLIST_BINDIR:-bin}/binlist-embed" --format-of "$Q/probe.o")
  rm -rf "$Q/build"
  timeout 600 cmake -S "$Q" -B "$Q/build" -G Ninja -DCMAKE_PREFIX_PATH="$P" -DCMAKE_C_COMPILER="$cc" \
    -DCMAKE_C_FLAGS="$flags" -DCMAKE_SYSTEM_NAME=$system -DCMAKE_TRY_COMPILE_TARGET_TYPE=STATIC_LIBRARY >"$T/log" 2>&1
  check "CMake reads the kind binlist-embed names ($compiler): $(grep -- '-- kind: ' "$T/log"), $tool_kind" \
    sh -c "[ -n '$tool_kind' ] && grep -qxF -- '-- kind: $tool_kind' '$T/log'"
done
# The README's example for aarch64: the toolchain file and the commands,
# with binlist fetched and with binlist installed.
if have aarch64-linux-gnu-g++ qemu-aarch64; then
  for route in fetched installed; do
    X=$T/cross-$route
    mkdir -p "$X/assets" "$X/boot"
    head -c 100 /dev/urandom >"$X/assets/logo.png"
    cp "$SRC/examples/embed/hello.exe" "$X/boot/boot.exe"
    snippet main.cpp >"$X/main.cpp"
    snippet cross/aarch64.cmake >"$X/aarch64.cmake"
    snippet "$route/CMakeLists.txt" | sed "s|/path/to/binlist|$SRC|" >"$X/CMakeLists.txt"
    snippet cross/commands >"$X/commands.sh"
    if [ "$route" = installed ]; then
      # The install's configure line in place of the first one.
      { snippet cross/installed-commands | sed "s|/usr/local/share/cmake/binlist|$PACKAGE|"
        tail -n +2 "$X/commands.sh"; } >"$X/commands.tmp" && mv "$X/commands.tmp" "$X/commands.sh"
    fi
    # The target's compiler and flags in the environment, as cross builds
    # often have them, stay out of the build for this machine.
    (cd "$X" && CXX=aarch64-linux-gnu-g++ CXXFLAGS=-mcpu=cortex-a53 CPATH=/usr/aarch64-linux-gnu/include \
       timeout 900 bash -e commands.sh) \
      >"$T/log" 2>&1
    check "the README's cross example runs under qemu ($route): $(tail -5 "$T/log")" \
      grep -qx '100 bytes of logo, 42 bytes of boot image' "$T/log"
    check "the program is for aarch64 ($route)" sh -c "readelf -h '$X/build-arm64/app' | grep -q AArch64"
    no_work "nothing to do when nothing changed (cross, $route)" "$X/build-arm64"
  done
  X=$T/cross-fetched/build-arm64
  check "the programs were built for this machine" sh -c "readelf -h '$X/binlist_host/bin/RAWARRAY' | grep -q X86-64"
  # Another compiler for this machine, given to the build made: the
  # programs are built again with it, and the files listed again.
  if have clang++; then
    timeout 600 cmake -S "$T/cross-fetched" -B "$X" -DBINLIST_HOST_CXX_COMPILER="$(command -v clang++)" >"$T/log" 2>&1 &&
      timeout 900 cmake --build "$X" >>"$T/log" 2>&1
    check "a new compiler for this machine builds the programs again: $(tail -3 "$T/log")" \
      sh -c "grep -qE 'Listing assets/logo.png|Embedding logo boot in app' '$T/log' && readelf -p .comment '$X/binlist_host/bin/RAWARRAY' | grep -q clang"
    check "and the program runs" sh -c "qemu-aarch64 -L /usr/aarch64-linux-gnu '$X/app' | grep -q '^100 bytes of logo'"
  else
    skip "a new compiler for this machine" "needs clang"
  fi
  check "no host build against the install" test ! -e "$T/cross-installed/build-arm64/binlist_host"
  # With no C++ compiler for this machine (none on PATH, and the system's
  # directories not searched), CMake stops at the first binlist_embed and
  # says what to set.
  N=$T/nohost
  mkdir -p "$N/bin"
  for tool in cmake ninja /usr/bin/aarch64-linux-gnu-*; do ln -s "$(command -v "$tool")" "$N/bin/"; done
  PATH=$N/bin "$(command -v timeout)" 600 cmake -S "$T/cross-fetched" -B "$N/build" -G Ninja \
    -DCMAKE_FIND_USE_CMAKE_SYSTEM_PATH=OFF -DCMAKE_TOOLCHAIN_FILE="$T/cross-fetched/aarch64.cmake" >"$T/log" 2>&1
  check "no compiler for this machine: $(tail -20 "$T/log")" \
    sh -c "tr -s ' \n' '  ' <'$T/log' | grep -qF 'Set BINLIST_HOST_CXX_COMPILER to one, or BINLIST_HOST_BINDIR'"
else
  skip "the cross example for aarch64" "needs g++-aarch64-linux-gnu and qemu-user, and BINLIST_CROSS not 0"
fi

# Cortex-M firmware, with a toolchain that keeps package search in its root.
if have arm-none-eabi-gcc && [ -f /usr/lib/arm-none-eabi/lib/libc.a ]; then
  F=$T/firmware
  mkdir -p "$F"
  head -c 64 /dev/urandom >"$F/fw.bin"
  cat >"$F/arm.cmake" <<'CMAKE'
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR arm)
set(CMAKE_C_COMPILER arm-none-eabi-gcc)
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
set(CMAKE_C_FLAGS_INIT "-mcpu=cortex-m4 -mthumb")
set(CMAKE_EXE_LINKER_FLAGS_INIT "--specs=nosys.specs")
set(CMAKE_FIND_ROOT_PATH /usr/lib/arm-none-eabi)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
CMAKE
  cat >"$F/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.25)
project(firmware LANGUAGES C)
if(BINLIST_FETCH)
  include(FetchContent)
  FetchContent_Declare(binlist SOURCE_DIR "${BINLIST_FETCH}")
  FetchContent_MakeAvailable(binlist)
elseif(BINLIST_SOURCE_DIR)
  add_subdirectory("${BINLIST_SOURCE_DIR}" binlist EXCLUDE_FROM_ALL)
else()
  find_package(binlist 1.0 CONFIG REQUIRED)
endif()
add_executable(firmware main.c)
target_compile_options(firmware PRIVATE -std=c89 -Wall -Wextra -pedantic -Werror)
binlist_embed(firmware NAME image INPUT fw.bin)
CMAKE
  printf '#include "binlist/image.h"\nint main(void) { return (int)(sizeof image + image_size + image[0]); }\n' >"$F/main.c"
  # The toolchain names no C++ compiler: none is needed.
  for how in installed source fetched host-bindir; do
    case $how in
      installed) args=(-Dbinlist_DIR="$PACKAGE") ;;
      source) args=(-DBINLIST_SOURCE_DIR="$SRC") ;;
      fetched) args=(-DBINLIST_FETCH="$SRC") ;;
      host-bindir) args=(-DBINLIST_SOURCE_DIR="$SRC" -DBINLIST_HOST_BINDIR="$P/${BINLIST_BINDIR:-bin}") ;;
    esac
    builds "Cortex-M firmware builds ($how)" "$F" "$F/build-$how" -G Ninja \
      -DCMAKE_TOOLCHAIN_FILE="$F/arm.cmake" "${args[@]}"
    check "the firmware's image is 64 bytes of read-only data ($how): $(arm-none-eabi-nm -S "$F/build-$how/firmware" 2>&1 | grep image)" \
      sh -c "arm-none-eabi-nm -S '$F/build-$how/firmware' | grep -qE '^[0-9a-f]+ 00000040 R image$'"
  done
  check "the programs given are used, and none is built" test ! -e "$F/build-host-bindir/binlist_host"
  # The compiler for this machine named as on PATH, and a build directory
  # whose path has a space: a build again builds nothing.
  builds "Cortex-M firmware builds with BINLIST_HOST_CXX_COMPILER=g++, in a directory with a space" \
    "$F" "$F/build space" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$F/arm.cmake" -DBINLIST_SOURCE_DIR="$SRC" \
    -DBINLIST_HOST_CXX_COMPILER=g++
  check "its route is named: $(grep 'binlist_embed routes' "$T/log")" grep -qxF -- '-- binlist_embed routes: firmware object (elf32-arm)' "$T/log"
  no_work "nothing to do when nothing changed, in a directory with a space (cross)" "$F/build space"
  check "no program of binlist's is built for the target (fetched)" \
    sh -c "! find '$F/build-fetched' -path '*binlist_host*' -prune -o -name 'RAWARRAY*' -print | grep -q ."
  # The programs for this machine are one build for every configuration.
  builds "Cortex-M firmware builds (Ninja Multi-Config)" "$F" "$F/build-multi" -G "Ninja Multi-Config" \
    -DCMAKE_TOOLCHAIN_FILE="$F/arm.cmake" -DBINLIST_SOURCE_DIR="$SRC"
  timeout 900 cmake --build "$F/build-multi" --config Release >"$T/log" 2>&1 || { tail -20 "$T/log"; fail "Release builds"; }
  no_work "switching back to Debug rebuilds nothing (cross)" "$F/build-multi" --config Debug
  no_work "switching again to Release rebuilds nothing (cross)" "$F/build-multi" --config Release
  # With Makefiles, from a copy of binlist: a changed file of binlist's
  # builds the programs again once, and one that goes is no fault.
  C=$T/binlist-copy
  mkdir -p "$C" && tar --exclude=./build --exclude=./.git -C "$SRC" -cf - . | tar -C "$C" -xf -
  builds "Cortex-M firmware builds (Makefiles)" "$F" "$F/build-make" -G "Unix Makefiles" \
    -DCMAKE_TOOLCHAIN_FILE="$F/arm.cmake" -DBINLIST_SOURCE_DIR="$C"
  made() { timeout 900 cmake --build "$F/build-make" >"$T/log" 2>&1 && grep -q 'Building RAWARRAY and IMGARRAY' "$T/log"; }
  not_made() { ! made; }
  check "a build again makes nothing (Makefiles)" not_made
  touch "$C/cmake/Settings.cmake"
  check "a changed file of binlist's builds the programs again" made
  check "and once only" not_made
  : >"$C/core/notes.txt" && timeout 900 cmake -S "$F" -B "$F/build-make" >/dev/null 2>&1 && rm "$C/core/notes.txt"
  timeout 900 cmake --build "$F/build-make" >"$T/log" 2>&1
  check "a file of binlist's that goes is no fault: $(tail -3 "$T/log")" test $? = 0
else
  skip "Cortex-M firmware" "needs gcc-arm-none-eabi and libnewlib-arm-none-eabi, and BINLIST_CROSS not 0"
fi

# AVR firmware in C, with avr-g++ (no C++20) in the toolchain: the array
# in flash, by ATTRIBUTES, fetched and against the install.
if have avr-gcc avr-objdump && [ -f /usr/lib/avr/include/avr/pgmspace.h ]; then
  V=$T/avr
  mkdir -p "$V"
  head -c 4000 /dev/urandom >"$V/font.bin"
  head -c 100 "$V/font.bin" >"$V/small.bin"
  cat >"$V/avr.cmake" <<'CMAKE'
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR avr)
set(CMAKE_C_COMPILER avr-gcc)
set(CMAKE_CXX_COMPILER avr-g++)
set(CMAKE_C_FLAGS_INIT "-mmcu=atmega328p")
set(CMAKE_CXX_FLAGS_INIT "-mmcu=atmega328p")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-mmcu=atmega328p")
CMAKE
  cat >"$V/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.25)
project(avr LANGUAGES C CXX)
if(BINLIST_FETCH)
  include(FetchContent)
  FetchContent_Declare(binlist SOURCE_DIR "${BINLIST_FETCH}")
  FetchContent_MakeAvailable(binlist)
else()
  find_package(binlist 1.0 CONFIG REQUIRED)
endif()
add_executable(firmware main.c)
target_compile_options(firmware PRIVATE -Os -Wall -Wextra -Werror)
binlist_embed(firmware NAME font INPUT font.bin ATTRIBUTES __attribute__((__progmem__)))
binlist_embed(firmware NAME glyphs INPUT font.bin ATTRIBUTES PROGMEM INCLUDES <avr/pgmspace.h>)
binlist_embed(firmware NAME plain INPUT small.bin)
CMAKE
  printf '#include <avr/pgmspace.h>
#include "binlist/font.h"
#include "binlist/glyphs.h"
#include "binlist/plain.h"
int main(void) { return pgm_read_byte(&font[font_size - 1]) + pgm_read_byte(&glyphs[0]) + plain[1]; }
' >"$V/main.c"
  for how in fetched installed; do
    args=(-DBINLIST_FETCH="$SRC")
    [ "$how" = installed ] && args=(-Dbinlist_DIR="$PACKAGE")
    builds "an ATmega328P firmware with a 4000-byte array builds ($how)" "$V" "$V/build-$how" -G Ninja \
      -DCMAKE_TOOLCHAIN_FILE="$V/avr.cmake" "${args[@]}"
    check "the array is in flash, .text ($how): $(avr-objdump -t "$V/build-$how/firmware" 2>&1 | grep -w font)" \
      sh -c "avr-objdump -t '$V/build-$how/firmware' | grep -qE '^[0-9a-f]+ g +O \.text\s+00000fa0 font\$'"
    check "PROGMEM, with the header it needs, puts it in flash too ($how): $(avr-objdump -t "$V/build-$how/firmware" 2>&1 | grep -w glyphs)" \
      sh -c "avr-objdump -t '$V/build-$how/firmware' | grep -qE '^[0-9a-f]+ g +O \.text\s+00000fa0 glyphs\$'"
    check "the object route places an array of its own for AVR ($how): $(grep 'binlist_embed routes' "$T/log")" \
      sh -c "grep -qxF -- '-- binlist_embed routes: firmware object (elf32-avr), listing for font glyphs (ATTRIBUTES)' '$T/log' &&
             avr-objdump -t '$V/build-$how/firmware' | grep -qE '^[0-9a-f]+ g +O \.data\s+00000064 plain\$'"
  done
else
  skip "AVR firmware" "needs gcc-avr and avr-libc, and BINLIST_CROSS not 0"
fi

finish
