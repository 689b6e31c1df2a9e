#!/usr/bin/env bash
# Builds and runs every test: the suite in the release build (with the
# end-to-end table also under valgrind), the suite again under the
# sanitizers, the aarch64 and s390x builds under qemu (BINLIST_CROSS=0
# skips them), the Windows build under wine (BINLIST_WINE=0 skips it), then
# each fuzz target for BINLIST_FUZZ_SECONDS (30) with the
# sanitizers on. Each purpose has its own preset and build directory, so
# the user's release build is left as it is. Tools the tests use are
# installed when missing and running as root.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/need.sh
need_build_tools
need cc gcc
need nasm nasm
need valgrind valgrind
need man man-db
need dpkg-deb dpkg
need make make
need lintian lintian
need_file /usr/include/gtest/gtest.h libgtest-dev

for preset in ${BINLIST_PRESETS:-ci-release ci-asan}; do
  case $preset in
    ci-release) echo "== ci-release: build, then the unit tests, the end-to-end and round-trip" \
                     "tables, install and packages, and the end-to-end table under valgrind" \
                     "(about a minute)" ;;
    ci-asan) echo "== ci-asan: build with the sanitizers, then the unit tests and the" \
                  "end-to-end and round-trip tables" ;;
    *) echo "== $preset" ;;
  esac
  cmake --workflow --preset "$preset"
done

# A cross build: configured to compare its listings with the x86-64
# build's, when that is there, built and tested under its emulator.
host=()
[ -x build/ci-release/programs/RAWARRAY ] && host=(-DBINLIST_HOST_PROGRAMS="$PWD/build/ci-release/programs")
cross_step() {
  cmake --preset "$1" "${host[@]}"
  cmake --build --preset "$1"
  ctest --preset "$1"
}

# The aarch64 and the big-endian s390x programs, cross-built and tested
# under qemu-user.
if [ "${BINLIST_CROSS:-1}" != 0 ]; then
  need aarch64-linux-gnu-g++ g++-aarch64-linux-gnu
  need s390x-linux-gnu-g++ g++-s390x-linux-gnu
  need qemu-aarch64 qemu-user
  need qemu-s390x qemu-user
  need_file /usr/src/googletest/CMakeLists.txt googletest
  for preset in cross-aarch64 cross-s390x; do
    echo "== $preset: cross-build, then under qemu the unit tests, the end-to-end and round-trip" \
         "tables and the listings against the x86-64 build (under a minute); the fault-shim," \
         "valgrind, sanitizer, fuzz and install tests are the native build's"
    cross_step "$preset"
  done
else
  echo "== cross builds skipped: BINLIST_CROSS is 0"
fi

# The Windows programs, cross-built with mingw-w64 and tested under wine.
# wine keeps its state in the build directory, with one wineserver for the
# whole step, stopped on exit.
if [ "${BINLIST_WINE:-1}" != 0 ]; then
  need x86_64-w64-mingw32-g++-posix g++-mingw-w64-x86-64-posix
  need wine "wine wine64"
  need_file /usr/src/googletest/CMakeLists.txt googletest
  export WINEPREFIX=$PWD/build/cross-windows/wineprefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  mkdir -p "$WINEPREFIX"
  wineserver -p >/dev/null 2>&1 </dev/null
  trap 'wineserver -k >/dev/null 2>&1 || true' EXIT
  echo "== cross-windows: prepare wine, cross-build, then under wine the unit tests, the" \
       "end-to-end and round-trip tables and the listings against the x86-64 build (under a" \
       "minute); the cases made of POSIX things are the Linux build's"
  # With the heap where it cannot cover wine's fixed mappings, as the
  # toolchain's emulator runs every program.
  timeout 300 setarch -R wineboot -i >/dev/null 2>&1 </dev/null || true
  cross_step cross-windows
  wineserver -k >/dev/null 2>&1 || true
  trap - EXIT
else
  echo "== Windows build skipped: BINLIST_WINE is 0"
fi

# The fuzz targets need clang with libFuzzer; without it they are skipped.
seconds=${BINLIST_FUZZ_SECONDS:-30}
if [ "$seconds" = 0 ]; then
  echo "== fuzz skipped: BINLIST_FUZZ_SECONDS is 0"
  exit 0
fi
probe=$(mktemp -d)
trap 'rm -rf "$probe"' EXIT
printf '#include <cstddef>\n#include <cstdint>\nextern "C" int LLVMFuzzerTestOneInput(const std::uint8_t*, std::size_t) { return 0; }\n' >"$probe/probe.cpp"
can_fuzz() {
  command -v clang++ >/dev/null &&
    clang++ -fsanitize=fuzzer,address,undefined -o "$probe/probe" "$probe/probe.cpp" 2>/dev/null
}
can_fuzz || install_package "clang libclang-rt-14-dev" || true
if can_fuzz; then
  echo "== fuzz: each target for ${seconds} s, side by side"
  cmake --preset fuzz -DBINLIST_FUZZ_SECONDS="$seconds"
  cmake --build --preset fuzz
  ctest --preset fuzz
else
  echo "== fuzz skipped: clang++ cannot build libFuzzer targets here (Debian packages clang, libclang-rt-14-dev)"
fi
