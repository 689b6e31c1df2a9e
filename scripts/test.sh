#!/usr/bin/env bash
# Configures, builds and runs every test. Tools the tests use are installed
# when missing and running as root.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/need.sh
need cmake cmake
need ninja ninja-build
need c++ g++
need cc gcc
need nasm nasm
need_file /usr/include/gtest/gtest.h libgtest-dev

# The suite runs in the release build and again under AddressSanitizer and
# UndefinedBehaviorSanitizer.
for preset in ${BINLIST_PRESETS:-release asan}; do
  echo "== $preset"
  cmake --preset "$preset" -DBINLIST_WERROR=ON -DBUILD_TESTING=ON
  cmake --build --preset "$preset"
  ctest --preset "$preset"
done
