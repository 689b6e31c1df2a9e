#!/usr/bin/env bash
# Configures, builds and runs every test: the suite in the release build
# (with the end-to-end table also under valgrind), the suite again under
# the sanitizers, then each fuzz target for BINLIST_FUZZ_SECONDS (30) with
# the sanitizers on. Tools the tests use are installed when missing and
# running as root.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/need.sh
need_build_tools
need cc gcc
need nasm nasm
need valgrind valgrind
need man man-db
need dpkg-deb dpkg
need_file /usr/include/gtest/gtest.h libgtest-dev

# The suite runs in the release build and again under AddressSanitizer and
# UndefinedBehaviorSanitizer.
for preset in ${BINLIST_PRESETS:-release asan}; do
  echo "== $preset"
  cmake --preset "$preset" -DBINLIST_WERROR=ON -DBUILD_TESTING=ON
  cmake --build --preset "$preset"
  ctest --preset "$preset"
done

# The fuzz targets need clang with libFuzzer; without it they are skipped.
seconds=${BINLIST_FUZZ_SECONDS:-30}
probe=$(mktemp -d)
trap 'rm -rf "$probe"' EXIT
printf '#include <cstddef>\n#include <cstdint>\nextern "C" int LLVMFuzzerTestOneInput(const std::uint8_t*, std::size_t) { return 0; }\n' >"$probe/probe.cpp"
can_fuzz() {
  command -v clang++ >/dev/null &&
    clang++ -fsanitize=fuzzer,address,undefined -o "$probe/probe" "$probe/probe.cpp" 2>/dev/null
}
if [ "$seconds" = 0 ]; then
  echo "== fuzz skipped: BINLIST_FUZZ_SECONDS is 0"
  exit 0
fi
can_fuzz || install_package "clang libclang-rt-14-dev" || true
if can_fuzz; then
  echo "== fuzz, ${seconds} s a target"
  cmake --preset fuzz -DBINLIST_WERROR=ON
  cmake --build --preset fuzz
  for target in header clisting dblisting; do
    seeds=tests/fuzz/corpus/$([ "$target" = header ] && echo header || echo listing)
    corpus=build/fuzz/corpus-$target
    mkdir -p "$corpus"
    build/fuzz/tests/fuzz/fuzz_$target -max_total_time="$seconds" -artifact_prefix=build/fuzz/ \
      "$corpus" "$seeds" 2>build/fuzz/$target.log || { tail -40 build/fuzz/$target.log; exit 1; }
    echo "fuzz_$target: $(grep -E '^Done' build/fuzz/$target.log)"
  done
  echo "fuzz: 3 passed, 0 failed"
else
  echo "== fuzz skipped: clang++ cannot build libFuzzer targets here (Debian packages clang, libclang-rt-14-dev)"
fi
