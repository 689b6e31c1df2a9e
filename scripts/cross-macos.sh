#!/usr/bin/env bash
# Builds the four programs for macOS on Apple silicon and on x86-64 with
# zig (presets cross-macos-aarch64 and cross-macos-x86_64) and checks each
# link: a Mach-O executable of its processor, marked as having no
# undefined symbol, whose every symbol from outside is bound to the one
# library it loads, macOS's libSystem. They cannot be run here. Called by
# scripts/test.sh, which brings zig (want_npm) and LLVM's tools.
set -euo pipefail
cd "$(dirname "$0")/.."
programs=(RAWARRAY RAWDBLST IMGARRAY IMGDBLST)
fails=0
fail() { echo "FAIL: $*"; fails=$((fails + 1)); }
for target in aarch64 x86_64; do
  preset=cross-macos-$target
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset"
  cpu=$([ "$target" = aarch64 ] && echo ARM64 || echo X86_64)
  for p in "${programs[@]}"; do
    exe=build/$preset/programs/$p
    headers=$(llvm-objdump --macho --private-header "$exe")
    grep -Eq "MH_MAGIC_64 +$cpu .* EXECUTE .*NOUNDEFS" <<<"$headers" ||
      fail "$preset $p is not a $cpu executable without undefined symbols: $headers"
    libraries=$(llvm-objdump --macho --dylibs-used "$exe" | tail -n +2 | awk '{print $1}')
    [ "$libraries" = /usr/lib/libSystem.B.dylib ] ||
      fail "$preset $p loads other than libSystem: $libraries"
    unbound=$(llvm-nm -m "$exe" | grep ' (undefined) ' | grep -v ' (from libSystem)$' || true)
    [ -z "$unbound" ] || fail "$preset $p has symbols bound to no library: $unbound"
  done
  echo "$preset: ${programs[*]} linked"
done
[ "$fails" = 0 ]
