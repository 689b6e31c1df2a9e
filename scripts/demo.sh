#!/usr/bin/env bash
# Builds the four release programs if needed and lists the bundled sample
# with RAWARRAY and RAWDBLST into build/release/demo/.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/need.sh
want_build_tools
provide

[ -f build/release/CMakeCache.txt ] || cmake --preset release
cmake --build --preset release
out=build/release/demo
mkdir -p "$out"
for prog in RAWARRAY RAWDBLST; do
  case $prog in RAWARRAY) listing=$out/sample.c ;; RAWDBLST) listing=$out/sample.asm ;; esac
  build/release/programs/$prog samples/sample.bin "$listing"
  echo "--- $listing"
  tr -d '\r' <"$listing"
done
echo "--- the listings are in $out/; the four programs in build/release/programs/"
