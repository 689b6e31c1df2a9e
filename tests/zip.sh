#!/usr/bin/env bash
# The Windows ZIP: cpack makes it from the cross build, named by the
# project's version, holding the four programs, the build tool, README,
# LICENSE and the documents of docs/ that the install takes, and nothing
# else.
# Usage: tests/zip.sh SOURCE-DIR BUILD-DIR
set -u
SRC=$(cd "$1" && pwd)
BUILD=$(cd "$2" && pwd)
. "$SRC/tests/lib.sh"
VERSION=${BINLIST_VERSION:?the project version, which ctest sets}
top=binlist-$VERSION-win64

(cd "$BUILD" && timeout 600 cpack -G ZIP -B "$ROOT/packages" >"$ROOT/log" 2>&1) || { cat "$ROOT/log"; fail "cpack"; }
check "cpack made $top.zip" test -f "$ROOT/packages/$top.zip"
expected=$(for f in IMGARRAY.exe IMGDBLST.exe RAWARRAY.exe RAWDBLST.exe binlist-embed.exe README.md LICENSE; do echo "$top/$f"; done
           for doc in reliability embedding hosts; do
             [ -f "$SRC/docs/$doc.md" ] && echo "$top/docs/$doc.md"
           done)
members=$(cd "$ROOT" && timeout 60 cmake -E tar tf "packages/$top.zip" | grep -v '/$' | sort)
check "the ZIP holds the programs and the documents: $members" test "$members" = "$(sort <<<"$expected")"
finish
