#!/usr/bin/env bash
# Builds the release programs if needed and lists the bundled sample with
# RAWARRAY and RAWDBLST into the build tree.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/need.sh
need_build_tools

[ -f build/release/CMakeCache.txt ] || cmake --preset release
cmake --build --preset release --target RAWARRAY RAWDBLST
out=build/release/demo
mkdir -p "$out"
for prog in RAWARRAY RAWDBLST; do
  case $prog in RAWARRAY) listing=$out/sample.c ;; RAWDBLST) listing=$out/sample.asm ;; esac
  build/release/programs/$prog samples/sample.bin "$listing"
  echo "--- $listing"
  tr -d '\r' <"$listing"
done
