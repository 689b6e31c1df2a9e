#!/usr/bin/env bash
# The listings and console lines of two builds of the four programs are the
# same to the byte: the 14-byte example, 1 MiB of random bytes and MZ
# images, one of them a real DOS program.
# BINLIST_WRAP, when set, is a command that runs the programs of the second
# build (an emulator for a cross build). BINLIST_SAMEHOST_ONLY, when set,
# is an extended regular expression: only the cases whose names
# ("PROGRAM INPUT", as "IMGDBLST mz.exe") it matches run.
# Usage: tests/samehost.sh DIR-OF-REFERENCE-PROGRAMS DIR-OF-PROGRAMS
set -u
REF=$(cd "$1" && pwd)
BIN=$(cd "$2" && pwd)
HERE=$(cd "$(dirname "$0")" && pwd)
# shellcheck disable=SC2034  # read by lib.sh
ONLY=${BINLIST_SAMEHOST_ONLY:-}
. "$HERE/lib.sh"
read -r -a WRAP <<<"${BINLIST_WRAP:-}"
SUFFIX=${BINLIST_EXE:-}  # .exe for a Windows build, whose console lines end in CR LF

cd "$ROOT" || exit 1
printf "$(printf '\\x%02x' $(seq 0 13))" >c14
head -c $((1024 * 1024)) /dev/urandom >r1m
cp "$HERE/../examples/embed/hello.exe" hello.exe
# An MZ image with relocation entries and a header of three paragraphs.
{ printf 'MZ\0\0\1\0\2\0\3\0\0\0\xff\xff\0\0\0\1\0\0'; head -c 5000 r1m; } >mz.exe

for prog in RAWARRAY RAWDBLST IMGARRAY IMGDBLST; do
  for in in c14 r1m hello.exe mz.exe; do
    chosen "$prog $in" || continue
    timeout 60 "$REF/$prog" "$in" ref.out >ref.console
    echo "$?" >>ref.console
    timeout 300 "${WRAP[@]}" "$BIN/$prog$SUFFIX" "$in" out >console.host
    echo "$?" >>console.host
    if [ -n "${BINLIST_WINDOWS:-}" ]; then tr -d '\r' <console.host >console; else mv console.host console; fi
    check "$prog $in: console lines and status" cmp -s ref.console console
    if [ -e ref.out ]; then check "$prog $in: listing" cmp -s ref.out out; fi
    rm -f ref.out out
  done
done
finish
