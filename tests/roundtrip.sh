#!/usr/bin/env bash
# Listings built back into bytes by tools of their own: every C listing is
# compiled by the C compiler in C89 and C11 and every DB listing assembled
# by nasm, and the bytes must be exactly the bytes that were listed.
# The inputs of a failing case are kept in BINLIST_KEEP_DIR (default:
# roundtrip-failures in the working directory) to be replayed.
# BINLIST_WRAP, when set, is a command that runs each program (an
# emulator for a cross build). BINLIST_ROUNDTRIP_ONLY, when set, is an
# extended regular expression: only the cases whose names ("PROGRAM
# INPUT", as "RAWDBLST allbytes") it matches run.
# Usage: tests/roundtrip.sh DIR-OF-PROGRAMS
set -u
BIN=$(cd "$1" && pwd)
read -r -a WRAP <<<"${BINLIST_WRAP:-}"
SUFFIX=${BINLIST_EXE:-}  # .exe for a Windows build
HERE=$(cd "$(dirname "$0")" && pwd)
# shellcheck disable=SC2034  # read by lib.sh
ONLY=${BINLIST_ROUNDTRIP_ONLY:-}
. "$HERE/lib.sh"
CC=${CC:-cc}
T=$ROOT
KEEP=${BINLIST_KEEP_DIR:-$PWD/roundtrip-failures}

for tool in "$CC" nasm; do
  command -v "$tool" >/dev/null || { echo "roundtrip: $tool is missing"; exit 1; }
done

# same WHAT INPUT EXPECTED-BYTES ACTUAL-BYTES: the bytes built back are the
# expected ones; otherwise INPUT is kept.
same() {
  if cmp -s "$3" "$4"; then pass; else
    fail "$1"
    mkdir -p "$KEEP" && cp "$2" "$KEEP/" && echo "  input kept as $KEEP/$(basename "$2")"
  fi
}

# through PROGRAM INPUT EXPECTED: lists INPUT and builds the listing back.
through() {
  local prog=$1 in=$2 want=$3 name
  name="$prog $(basename "$in")"
  chosen "$name" || return 0
  case $(notation "$prog") in
    c)
      timeout 120 "${WRAP[@]}" "$BIN/$prog$SUFFIX" "$in" "$T/listing.inc" >/dev/null ||
        { same "$name" "$in" "$want" /dev/null; return; }
      for std in c89 c11; do
        if timeout 300 "$CC" -std=$std -pedantic-errors -Wall -Wextra -Werror -Wfatal-errors \
             -I"$T" -o "$T/dump" "$HERE/fixtures/dump.c" 2>"$T/cc.log"; then
          timeout 60 "$T/dump" >"$T/back"
        else head -20 "$T/cc.log"; : >"$T/back"; fi
        same "$name ($std)" "$in" "$want" "$T/back"
      done ;;
    db)
      timeout 120 "${WRAP[@]}" "$BIN/$prog$SUFFIX" "$in" "$T/listing.asm" >/dev/null ||
        { same "$name" "$in" "$want" /dev/null; return; }
      if ! timeout 300 nasm -f bin -o "$T/back" "$T/listing.asm" 2>"$T/nasm.log"; then
        head -20 "$T/nasm.log"; : >"$T/back"
      fi
      same "$name (nasm)" "$in" "$want" "$T/back" ;;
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

finish
