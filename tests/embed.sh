#!/usr/bin/env bash
# binlist_embed where firmware is built: a consumer that calls it from a
# subdirectory, for an ALIAS, with an input made by a custom command and
# one made in another directory, NAME stdio beside <cstdio>, a path that
# holds "/*" and "*/", a library and a program that embed under one NAME,
# the lengths in static_assert, C++-only options and a precompiled header;
# with Ninja, Makefiles and Ninja Multi-Config, which switches
# configurations without work. Names that would not compile are refused.
# Cross-compiled consumers: the README's aarch64 example through
# FetchContent and against the install, run under qemu, and built again
# with another compiler for this machine; a Cortex-M one with binlist as a
# subdirectory (also with Ninja Multi-Config) and against the install; an
# i686 one against the install, run under qemu.
# Usage: tests/embed.sh SOURCE-DIR BUILD-DIR
set -u
SRC=$(cd "$1" && pwd)
BUILD=$(cd "$2" && pwd)
. "$SRC/tests/lib.sh"
T=$ROOT

outer_run "embed test"
P=$T/prefix
PACKAGE=$P/${BINLIST_LIBDIR:-lib}/cmake/binlist
timeout 600 cmake --install "$BUILD" --prefix "$P" >/dev/null || fail "cmake --install"

# no_work WHAT BUILD [ARGS...]: a build again does nothing.
no_work() {
  timeout 600 cmake --build "$2" "${@:3}" >"$T/log" 2>&1
  check "$1: $(grep -E 'Listing|Building|Linking' "$T/log" | head -3)" grep -q 'no work to do' "$T/log"
}

# --- the rules of naming and placing, in one consumer
R=$T/rules
mkdir -p "$R/*odd*" "$R/sub" "$R/maker"
printf 'HELLO' >"$R/*odd*/in.bin"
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
done
no_work "nothing to do when nothing changed (Ninja)" "$R/build-installed"
# A file of the same length is listed and compiled again, and nothing that
# includes its header is.
printf 'HOLLA' >"$R/*odd*/in.bin"
timeout 600 cmake --build "$R/build-installed" >"$T/log" 2>&1
check "a new file of the same length lists and compiles its own source alone: $(cat "$T/log")" \
  sh -c "grep -q 'Listing \*odd\*/in.bin as stdio' '$T/log' && grep -q 'stdio.c.o' '$T/log' && ! grep -q 'main.cpp.o' '$T/log'"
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
               "CLASH:binlist_embed: the C name data_size in target app would be both the size of NAME data and the array of NAME data_size"; do
  timeout 600 cmake -S "$R" -B "$R/${refused%%:*}" -G Ninja -DCMAKE_PREFIX_PATH="$P" "-D${refused%%:*}=ON" >"$T/log" 2>&1
  check "refused: ${refused#*:}: $(grep -A2 'CMake Error' "$T/log")" \
    sh -c "tr -s ' \n' '  ' <'$T/log' | grep -qF '${refused#*:}'"
done

# --- cross-compiled consumers
# have TOOL...: all are here, and the cross cases are not switched off.
have() {
  [ "${BINLIST_CROSS:-1}" != 0 ] || return 1
  for tool; do command -v "$tool" >/dev/null || return 1; done
}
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
      { snippet cross/installed-commands | sed "s|/usr/local/lib/cmake/binlist|$PACKAGE|"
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
      sh -c "grep -q 'Listing assets/logo.png' '$T/log' && readelf -p .comment '$X/binlist_host/bin/RAWARRAY' | grep -q clang"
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
set(CMAKE_CXX_COMPILER arm-none-eabi-g++)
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
if(BINLIST_SOURCE_DIR)
  add_subdirectory("${BINLIST_SOURCE_DIR}" binlist EXCLUDE_FROM_ALL)
else()
  find_package(binlist 1.0 CONFIG REQUIRED)
endif()
add_executable(firmware main.c)
target_compile_options(firmware PRIVATE -std=c89 -Wall -Wextra -pedantic -Werror)
binlist_embed(firmware NAME image INPUT fw.bin)
CMAKE
  printf '#include "binlist/image.h"\nint main(void) { return (int)(sizeof image + image_size + image[0]); }\n' >"$F/main.c"
  for how in installed source host-bindir; do
    case $how in
      installed) args=(-Dbinlist_DIR="$PACKAGE") ;;
      source) args=(-DBINLIST_SOURCE_DIR="$SRC") ;;
      host-bindir) args=(-DBINLIST_SOURCE_DIR="$SRC" -DBINLIST_HOST_BINDIR="$P/${BINLIST_BINDIR:-bin}") ;;
    esac
    builds "Cortex-M firmware builds ($how)" "$F" "$F/build-$how" -G Ninja \
      -DCMAKE_TOOLCHAIN_FILE="$F/arm.cmake" "${args[@]}"
    check "the firmware's image is 64 bytes of read-only data ($how): $(arm-none-eabi-nm -S "$F/build-$how/firmware" 2>&1 | grep image)" \
      sh -c "arm-none-eabi-nm -S '$F/build-$how/firmware' | grep -qE '^[0-9a-f]+ 00000040 R image$'"
  done
  check "the programs given are used, and none is built" test ! -e "$F/build-host-bindir/binlist_host"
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
  touch "$C/cmake/Install.cmake"
  check "a changed file of binlist's builds the programs again" made
  check "and once only" not_made
  : >"$C/core/notes.txt" && timeout 900 cmake -S "$F" -B "$F/build-make" >/dev/null 2>&1 && rm "$C/core/notes.txt"
  timeout 900 cmake --build "$F/build-make" >"$T/log" 2>&1
  check "a file of binlist's that goes is no fault: $(tail -3 "$T/log")" test $? = 0
else
  skip "Cortex-M firmware" "needs gcc-arm-none-eabi and libnewlib-arm-none-eabi, and BINLIST_CROSS not 0"
fi

# A 32-bit consumer of the install, run under qemu.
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
  builds "an i686 consumer builds against the install" "$I" "$I/build" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$I/i686.cmake" -DCMAKE_PREFIX_PATH="$P"
  check "the i686 program writes the file's bytes" \
    sh -c "qemu-i386 -L /usr/i686-linux-gnu '$I/build/dump' | cmp -s - '$I/data.bin'"
else
  skip "an i686 consumer" "needs g++-i686-linux-gnu and qemu-user, and BINLIST_CROSS not 0"
fi

finish
