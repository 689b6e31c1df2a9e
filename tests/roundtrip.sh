#!/usr/bin/env bash
# Listings built back into bytes by tools of their own: every C listing is
# compiled by the C compiler in C89 and C11 and every DB listing assembled
# by nasm, and the bytes must be exactly the bytes that were listed.
# Usage: tests/roundtrip.sh DIR-OF-PROGRAMS
set -u
BIN=$(cd "$1" && pwd)
HERE=$(cd "$(dirname "$0")" && pwd)
CC=${CC:-cc}
T=$(mktemp -d)
trap 'rm -rf "$T"' EXIT
passed=0 failed=0

for tool in "$CC" nasm; do
  command -v "$tool" >/dev/null || { echo "roundtrip: $tool is missing"; exit 1; }
done

check() {  # check WHAT EXPECTED-BYTES ACTUAL-BYTES
  if cmp -s "$2" "$3"; then passed=$((passed + 1)); else
    echo "FAIL: $1"; failed=$((failed + 1)); fi
}

# through PROGRAM INPUT EXPECTED: lists INPUT and builds the listing back.
through() {
  local prog=$1 in=$2 want=$3 name
  name="$prog $(basename "$in")"
  case $prog in
    *ARRAY)
      "$BIN/$prog" "$in" "$T/listing.inc" >/dev/null || { check "$name" "$want" /dev/null; return; }
      for std in c89 c11; do
        if "$CC" -std=$std -pedantic-errors -Wall -Wextra -Werror -I"$T" \
             -o "$T/dump" "$HERE/fixtures/dump.c" 2>"$T/cc.log"; then
          "$T/dump" >"$T/back"
        else cat "$T/cc.log"; : >"$T/back"; fi
        check "$name ($std)" "$want" "$T/back"
      done ;;
    *DBLST)
      "$BIN/$prog" "$in" "$T/listing.asm" >/dev/null || { check "$name" "$want" /dev/null; return; }
      nasm -f bin -o "$T/back" "$T/listing.asm" || : >"$T/back"
      check "$name (nasm)" "$want" "$T/back" ;;
  esac
}

for n in 1 11 12 13 24 25; do head -c "$n" /dev/urandom >"$T/random$n"; done
printf "$(printf '\\x%02x' $(seq 0 255))" >"$T/allbytes"
printf '\x1a\r\n\xff\x00\x1a' >"$T/controls"
head -c $((3 * 1024 * 1024 + 7)) /dev/urandom >"$T/random3m"
for in in "$T"/random* "$T/allbytes" "$T/controls"; do
  for prog in RAWARRAY RAWDBLST; do through "$prog" "$in" "$in"; done
done

# A real DOS program: the listings hold exactly the bytes after its
# 32-byte header.
nasm -f bin -o "$T/hello.exe" "$HERE/fixtures/hello.asm"
tail -c +33 "$T/hello.exe" >"$T/hello.image"
# The same program with data after its load module, as overlays add.
cat "$T/hello.exe" "$T/random1" "$T/allbytes" >"$T/overlay.exe"
tail -c +33 "$T/overlay.exe" >"$T/overlay.image"
for prog in IMGARRAY IMGDBLST; do
  through "$prog" "$T/hello.exe" "$T/hello.image"
  through "$prog" "$T/overlay.exe" "$T/overlay.image"
done

echo "$passed passed, $failed failed"
[ "$failed" = 0 ]
