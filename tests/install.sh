#!/usr/bin/env bash
# The installed programs, links, man pages and CMake package; the example
# that embeds files with binlist_embed, against the install and from the
# source tree; and the Debian and tar packages.
# Usage: tests/install.sh SOURCE-DIR BUILD-DIR
set -u
SRC=$(cd "$1" && pwd)
BUILD=$(cd "$2" && pwd)
. "$SRC/tests/lib.sh"
T=$ROOT

PROGRAMS="RAWARRAY RAWDBLST IMGARRAY IMGDBLST"
lower() { echo "$1" | tr 'A-Z' 'a-z'; }
# The files a tree holds, one relative path a line, links shown as links.
tree() { (cd "$1" && find . -mindepth 1 \( -type f -o -type l \) -printf '%P %l\n' | sort); }

# --- install
P=$T/prefix
timeout 600 cmake --install "$BUILD" --prefix "$P" >/dev/null || fail "cmake --install"
printf 'AB' >"$T/two.bin"
for p in $PROGRAMS; do
  input=$T/two.bin; case $p in IMG*) input=$SRC/examples/embed/hello.exe ;; esac
  for name in "$p" "$(lower "$p")"; do
    check "installed $name runs" sh -c "'$P/bin/$name' '$input' '$T/out' | tail -1 | grep -qx 'Ready!!!'"
  done
  check "$(lower "$p") links to $p" test "$(readlink "$P/bin/$(lower "$p")")" = "$p"
done
for f in share/doc/binlist/README.md share/doc/binlist/LICENSE lib/cmake/binlist/binlistConfig.cmake; do
  check "installed $f" test -f "$P/$f"
done

# --- man pages: each renders, with no warning, into a page that has usage
# and exit statuses.
for page in "$P"/share/man/man1/*.1; do
  name=$(basename "$page")
  warnings=$(cd "$P/share/man" && MANWIDTH=80 man --warnings -l "man1/$name" 2>&1 >/dev/null)
  check "man page $name without warnings: $warnings" test -z "$warnings"
  text=$(cd "$P/share/man" && MANWIDTH=80 man -l "man1/$name" 2>/dev/null)
  check "man page $name has usage and statuses" sh -c \
    "printf '%s' \"\$1\" | grep -q 'IMGDBLST exefile destfile' && printf '%s' \"\$1\" | grep -q 'EXIT STATUS'" _ "$text"
done
check "man pages for every program and link" test "$(ls "$P/share/man/man1" | wc -l)" = 8

# --- the example, against the install and from the source tree
for how in installed source; do
  E=$T/example-$how
  cp -r "$SRC/examples/embed" "$E"
  case $how in
    installed) args=(-DCMAKE_PREFIX_PATH="$P") ;;
    source) args=(-DBINLIST_SOURCE_DIR="$SRC") ;;
  esac
  if timeout 600 cmake -S "$E" -B "$E/build" -G Ninja "${args[@]}" >"$T/log" 2>&1 &&
     timeout 600 cmake --build "$E/build" >>"$T/log" 2>&1; then pass; else cat "$T/log"; fail "example builds ($how)"; fi
  check "example runs ($how)" "$E/build/embed_example"
  timeout 600 cmake --build "$E/build" >"$T/log" 2>&1
  check "nothing to do when nothing changed ($how)" grep -q 'no work to do' "$T/log"
  # A changed input is listed again.
  printf 'more bytes\n' >>"$E/greeting.bin"
  timeout 600 cmake --build "$E/build" >"$T/log" 2>&1
  check "changed input is listed again ($how)" grep -q 'Listing greeting.bin' "$T/log"
  check "example runs with the new bytes ($how)" "$E/build/embed_example"
  # A conversion that fails fails the build, with the program's message.
  printf 'not an executable, but long enough' >"$E/hello.exe"
  check "failing conversion fails the build ($how)" sh -c \
    "! timeout 600 cmake --build '$E/build' >'$T/log' 2>&1 && grep -q 'Illegal EXE-identification in exefile' '$T/log'"
done

# --- a project with C++ alone gets its array from a C++ source
C=$T/cxx-only
mkdir "$C" && printf 'xyz' >"$C/data.bin"
cat >"$C/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.25)
project(cxx_only LANGUAGES CXX)
find_package(binlist CONFIG REQUIRED)
add_executable(cxx_only main.cpp)
binlist_embed(cxx_only NAME blob INPUT data.bin)
CMAKE
printf '#include "blob.h"\nint main() { return !(blob_size == 3 && blob[2] == 0x7A); }\n' >"$C/main.cpp"
if timeout 600 cmake -S "$C" -B "$C/build" -G Ninja -DCMAKE_PREFIX_PATH="$P" >"$T/log" 2>&1 &&
   timeout 600 cmake --build "$C/build" >>"$T/log" 2>&1; then pass; else cat "$T/log"; fail "C++-only project builds"; fi
check "C++-only project runs" "$C/build/cxx_only"

# --- packages hold exactly what the install puts in place
(cd "$BUILD" && timeout 600 cpack -G "DEB;TGZ" -B "$T/packages" >"$T/log" 2>&1) || { cat "$T/log"; fail "cpack"; }
deb=$(ls "$T"/packages/*.deb 2>/dev/null | head -1)
tgz=$(ls "$T"/packages/*.tar.gz 2>/dev/null | head -1)
if [ -n "$deb" ] && [ -n "$tgz" ]; then
  contents=$(dpkg-deb --contents "$deb")
  for p in $PROGRAMS; do
    check "deb lists $p" grep -q "./usr/bin/$p\$" <<<"$contents"
    check "deb lists the link $(lower "$p")" grep -q "./usr/bin/$(lower "$p") -> $p" <<<"$contents"
    check "deb lists the man page $p.1" grep -q "./usr/share/man/man1/$p.1" <<<"$contents"
  done
  info=$(dpkg-deb --info "$deb")
  for field in "Package: binlist" "Version: 1.0.0" "MIT"; do
    check "deb metadata names $field" grep -q "$field" <<<"$info"
  done
  dpkg-deb -x "$deb" "$T/deb"
  check "deb holds what the install does" test "$(tree "$T/deb/usr")" = "$(tree "$P")"
  check "program from the deb runs" sh -c "'$T/deb/usr/bin/RAWDBLST' '$T/two.bin' '$T/out' | grep -qx 'Ready!!!'"
  mkdir "$T/tgz" && tar -xzf "$tgz" -C "$T/tgz"
  check "tgz holds what the install does" test "$(tree "$T"/tgz/*)" = "$(tree "$P")"
else
  fail "cpack made no .deb and .tar.gz"
fi

finish
