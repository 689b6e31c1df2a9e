#!/usr/bin/env bash
# The installed programs, links, man pages, documents and CMake package,
# also where names are not case-sensitive; what the man page and the
# README show, run and compared with the programs' listings; the example
# that embeds files with binlist_embed, against the install and from the
# source tree; what binlist_embed does with names, empty images and its
# console; the documents' snippets, pasted into new projects; the README's
# install and the uninstall; the Debian and tar packages: their contents,
# lintian, and two builds that are the same to the byte; and a dh-style
# build with the distribution's flags.
# BINLIST_INSTALL_ONLY, when set, is an extended regular expression: of
# the parts after the install, which every other part uses, only those
# whose names it matches run ("case-insensitive", "man pages", "example",
# "C++ only", "binlist_embed names", "README snippets", "packages", "newcomer",
# "same packages", "dh-style build").
# Usage: tests/install.sh SOURCE-DIR BUILD-DIR
set -u
SRC=$(cd "$1" && pwd)
BUILD=$(cd "$2" && pwd)
# shellcheck disable=SC2034  # read by lib.sh
ONLY=${BINLIST_INSTALL_ONLY:-}
. "$SRC/tests/lib.sh"
T=$ROOT

PROGRAMS="RAWARRAY RAWDBLST IMGARRAY IMGDBLST"
# The install directories, as the build was configured with them.
BINDIR=${BINLIST_BINDIR:-bin} LIBDIR=${BINLIST_LIBDIR:-lib} MANDIR=${BINLIST_MANDIR:-share/man}
DOCDIR=${BINLIST_DOCDIR:-share/doc/binlist}
# The project's version, as CMake gives it (tests/CMakeLists.txt), and the
# beginning of the banner that is made of it.
# The project's version, as CMake gives it (tests/CMakeLists.txt), and the
# beginning of the banner that is made of it.
VERSION=${BINLIST_VERSION:?the project version, which ctest sets}
BANNER_START="binlist ${VERSION%.*} "
outer_run "install test"
lower() { echo "$1" | tr 'A-Z' 'a-z'; }
# words: the words of the input, sorted, on one line.
words() { tr -s ' \\\n' '\n\n\n' | sed '/^$/d' | LC_ALL=C sort -u | tr '\n' ' ' | sed 's/ $//'; }
# The packages of the apt-get line of the documents (docs/testing.md), as
# words. The fuzzer runtime stands there as libclang-rt-dev, which brings
# that of the clang the line brings; test.sh names the one of the clang
# that is installed, libclang-rt-N-dev, which words_any_clang maps to it.
documented_packages() { snippet packages | sed 's/apt-get install -y//' | words; }
words_any_clang() { sed -E 's/(^| )libclang-rt-[0-9]+-dev( |$)/\1libclang-rt-dev\2/g' | words; }
# unasked_hardening BUILD: lintian's hardening tags, comma-separated, that
# the flags BUILD compiled and linked its programs with did not ask for:
# fortified functions need _FORTIFY_SOURCE and optimisation, binding at
# start -z now. Unknown flags ask for everything.
unasked_hardening() {
  local w fortify=0 optimised=0 now=0 tags=() f flags=''
  for f in "$1"/build*.ninja; do
    [ -f "$f" ] || continue
    flags=$(awk '/^build programs\/(CMakeFiles\/RAWARRAY\.dir\/rawarray\.cpp\.o|RAWARRAY):/ { s = 1; next }
                 s && /^  (DEFINES|FLAGS|LINK_FLAGS) = / { sub(/^  [A-Z_]+ = /, ""); print; next }
                 s && !/^  / { s = 0 }' "$f")
    break
  done
  [ -n "$flags" ] || flags=$(cat "$1/programs/CMakeFiles/RAWARRAY.dir/flags.make" \
                                 "$1/programs/CMakeFiles/RAWARRAY.dir/link.txt" 2>/dev/null)
  [ -n "$flags" ] || return 0
  for w in $flags; do
    case $w in
      -D_FORTIFY_SOURCE=*) fortify=${w#-D_FORTIFY_SOURCE=} ;;
      -D_FORTIFY_SOURCE) fortify=1 ;;
      -U_FORTIFY_SOURCE) fortify=0 ;;
      -O0) optimised=0 ;;
      -O*) optimised=1 ;;
      *-z,now*|-znow) now=1 ;;
    esac
  done
  { [ "$fortify" -gt 0 ] 2>/dev/null && [ "$optimised" = 1 ]; } || tags+=(hardening-no-fortify-functions)
  [ "$now" = 1 ] || tags+=(hardening-no-bindnow)
  (IFS=,; echo "${tags[*]}")
}
# debian_form PREFIX: the tree of the install in PREFIX as the Debian
# package holds it: no uninstall's list; every page and link to a page
# compressed; the licence in the copyright file, a compressed changelog,
# each other document compressed when over 4 KiB.
debian_form() {
  local path target
  { tree "$1" | while read -r path target; do
      case $path in
        share/binlist/installed-files) ;;
        "$MANDIR"/man*/*) echo "$path.gz ${target:+$target.gz}" ;;
        "$DOCDIR/LICENSE") echo "$DOCDIR/copyright " ;;
        "$DOCDIR"/*) if [ "$(stat -c %s "$1/$path")" -gt 4096 ]; then echo "$path.gz "; else echo "$path "; fi ;;
        *) echo "$path $target" ;;
      esac
    done
    echo "$DOCDIR/changelog.gz "; } | sort
}
# lines BUILD: sets compiled to the lines that compile the sources of the
# programs in the Ninja build BUILD, and linked to those that link them.
lines() {
  local commands
  commands=$(timeout 60 ninja -C "$1" -t commands 2>/dev/null)
  compiled=$(grep -E ' -c [^ ]*/(core|host|exeimage|programs)/[^ ]*\.cpp$' <<<"$commands")
  linked=$(grep -E -- ' -o programs/[A-Z]+ ' <<<"$commands")
}
# lacks PATTERN TEXT: no line of TEXT matches the extended regular
# expression PATTERN.
lacks() { ! grep -qE -e "$1" <<<"$2"; }
# once_each WORDS LINES: prints a word of WORDS that a line of LINES does
# not hold exactly once, and the line; nothing when every line holds each
# once, and a word when LINES has no line.
once_each() {
  [ -n "$2" ] || { echo "no lines"; return; }
  awk -v words="$1" 'BEGIN { n = split(words, w, " ") }
    { delete seen; for (i = 1; i <= NF; i++) seen[$i]++
      for (j = 1; j <= n; j++)
        if (seen[w[j]] != 1) { print w[j] " stands " seen[w[j]] + 0 " times in: " $0; exit } }' <<<"$2"
}
# The files a tree holds, one relative path a line, links shown as links.
tree() { (cd "$1" && find . -mindepth 1 \( -type f -o -type l \) -printf '%P %l\n' | sort); }

# --- install
P=$T/prefix
timeout 600 cmake --install "$BUILD" --prefix "$P" >/dev/null || fail "cmake --install"
printf 'AB' >"$T/two.bin"
for p in $PROGRAMS; do
  input=$T/two.bin; case $p in IMG*) input=$SRC/examples/embed/hello.exe ;; esac
  for name in "$p" "$(lower "$p")"; do
    check "installed $name runs" sh -c "'$P/$BINDIR/$name' '$input' '$T/out' | tail -1 | grep -qx 'Ready!!!'"
  done
  check "$(lower "$p") links to $p" test "$(readlink "$P/$BINDIR/$(lower "$p")")" = "$p"
done
for f in share/cmake/binlist/binlistConfig.cmake "$LIBDIR/cmake/binlist/binlistConfig.cmake"; do
  check "installed $f" test -f "$P/$f"
done
# The documents as they are in the tree: the README, the docs/ a user
# reads, the licence; Debian's form of them is the Debian package's alone.
for doc in README.md docs/reliability.md docs/embedding.md docs/hosts.md LICENSE; do
  [ -f "$SRC/$doc" ] || continue
  check "$doc installed as it is" cmp -s "$P/$DOCDIR/$(basename "$doc")" "$SRC/$doc"
done
debian_only=$(cd "$P" && find . -name '*.gz' -o -name copyright)
check "no file in Debian's form in the install: $debian_only" test -z "$debian_only"
# The list the uninstall reads names every file and link of the install,
# itself included, relative to the prefix.
check "share/binlist/installed-files lists the install" \
  test "$(LC_ALL=C sort "$P/share/binlist/installed-files")" = "$(cd "$P" && find . ! -type d -printf '%P\n' | LC_ALL=C sort)"

# --- in a directory whose names are not case-sensitive (an ext4 casefold
# directory here; macOS's file systems by default), rawarray is RAWARRAY
# itself: the install makes no lowercase link, which would replace the
# program or its page with a link to itself, and lists none.
if chosen "case-insensitive"; then
  C=$T/casefold
  mkdir -p "$C/mnt"
  if [ "$(id -u)" != 0 ]; then
    skip "an install where names are not case-sensitive" "needs root, to mount a file system"
  elif [ ! -e /sys/fs/ext4/features/casefold ]; then
    skip "an install where names are not case-sensitive" "the kernel's ext4 has no casefold (CONFIG_UNICODE)"
  elif ! { truncate -s 32m "$C/fs.img" && mkfs.ext4 -q -O casefold "$C/fs.img" &&
           mount -o loop "$C/fs.img" "$C/mnt" && mkdir "$C/mnt/prefix" && chattr +F "$C/mnt/prefix" &&
           touch "$C/mnt/prefix/a" && [ -e "$C/mnt/prefix/A" ] && rm "$C/mnt/prefix/a"; } 2>/dev/null; then
    skip "an install where names are not case-sensitive" "no casefold ext4 directory could be made here"
  else
    I=$C/mnt/prefix
    timeout 600 cmake --install "$BUILD" --prefix "$I" >"$T/log" 2>&1 || { failed_log "$T/log"; fail "install on casefold"; }
    for p in $PROGRAMS; do
      check "case-insensitive: $p is still the program" sh -c "[ ! -L '$I/$BINDIR/$p' ] && cmp -s '$I/$BINDIR/$p' '$P/$BINDIR/$p'"
      check "case-insensitive: $(lower "$p") runs it" sh -c \
        "'$I/$BINDIR/$(lower "$p")' '$T/two.bin' '$T/out' | tail -1 | grep -qx 'Ready!!!'"
    done
    check "case-insensitive: the page is still the page" sh -c \
      "[ ! -L '$I/$MANDIR/man1/RAWARRAY.1' ] && cmp -s '$I/$MANDIR/man1/RAWARRAY.1' '$P/$MANDIR/man1/RAWARRAY.1'"
    check "case-insensitive: no lowercase name listed" \
      lacks "^($BINDIR/[a-z]+|$MANDIR/man1/[a-z]+\.1)\$" "$(cat "$I/share/binlist/installed-files")"
    (cd "$I" && timeout 60 xargs -d '\n' rm -f -- <share/binlist/installed-files)
    check "case-insensitive: the uninstall leaves no file: $(find "$I" ! -type d)" test -z "$(find "$I" ! -type d)"
    umount "$C/mnt"
  fi
fi

# --- man pages: each renders, with no warning, into a page that has usage
# and exit statuses; all but one are relative links to it.
if chosen "man pages"; then
for page in "$P/$MANDIR"/man1/*.1; do
  name=$(basename "$page")
  warnings=$(cd "$P/$MANDIR" && MANWIDTH=80 man --warnings -l "man1/$name" 2>&1 >/dev/null)
  check "man page $name without warnings: $warnings" test -z "$warnings"
  text=$(cd "$P/$MANDIR" && MANWIDTH=80 man -l "man1/$name" 2>/dev/null)
  usage='IMGDBLST exefile destfile'
  [ "$name" = binlist-embed.1 ] && usage='--print-probe-source'
  check "man page $name has usage and statuses" sh -c \
    "printf '%s' \"\$1\" | grep -qF -- \"\$2\" && printf '%s' \"\$1\" | grep -q 'EXIT STATUS'" _ "$text" "$usage"
done
check "man pages for every program and link, and the build tool's" \
  test "$(ls "$P/$MANDIR/man1" | wc -l)" = 9
check "seven man pages are links to RAWARRAY.1" \
  test "$(find "$P/$MANDIR/man1" -type l -lname RAWARRAY.1 | wc -l)" = 7
fi

# --- the man page's examples, run as it shows them, make the listings it
# shows, and so do the README's; the DB rows assemble back into the bytes.
M=$T/man-examples
mkdir "$M" && printf '\0\1\2\3\4\5\6\7\10\11\12\13\14\15' >"$M/bytes.bin"
cp "$SRC/examples/embed/hello.exe" "$M/boot.exe"
# manblock HEADING: the first example (.EX to .EE) under HEADING of the page.
manblock() {
  awk -v head="$1" '
    /^\.S[HS] / { section = substr($0, 5) }
    section == head && /^\.EX/ { on = 1; next }
    on && /^\.EE/ { exit }
    on { gsub(/\\-/, "-"); print }' "$P/$MANDIR/man1/RAWARRAY.1"
}
if (cd "$M" && PATH="$P/$BINDIR:$PATH" timeout 60 bash -ec "$(manblock EXAMPLES)") >"$T/log" 2>&1; then pass
else cat "$T/log"; fail "the man page's examples run"; fi
check "the man page's C array is RAWARRAY's" cmp -s <(manblock "C array (RAWARRAY, IMGARRAY)") <(tr -d '\r' <"$M/bytes.inc")
check "the man page's DB rows are RAWDBLST's" cmp -s <(manblock "DB rows (RAWDBLST, IMGDBLST)"; echo) <(tr -d '\r' <"$M/bytes.asm")
check "the man page's DB rows assemble to the bytes" cmp -s "$M/bytes.out" "$M/bytes.bin"
check "the man page's IMGARRAY example lists the image" grep -q '^unsigned char xxxxxx\[' "$M/boot.inc"
check "the README's C array is RAWARRAY's" cmp -s <(snippet readme/c-array) <(tr -d '\r' <"$M/bytes.inc")
check "the README's DB rows are RAWDBLST's" cmp -s <(snippet readme/db-rows; echo) <(tr -d '\r' <"$M/bytes.asm")

# --- the example, against the install and from the source tree
if chosen "example"; then
for how in installed source; do
  E=$T/example-$how
  cp -r "$SRC/examples/embed" "$E"
  case $how in
    installed) args=(-DCMAKE_PREFIX_PATH="$P") ;;
    source) args=(-DBINLIST_SOURCE_DIR="$SRC") ;;
  esac
  builds "example builds ($how)" "$E" "$E/build" -G Ninja "${args[@]}"
  check "example runs ($how)" "$E/build/embed_example"
  timeout 600 cmake --build "$E/build" >"$T/log" 2>&1
  check "nothing to do when nothing changed ($how)" grep -q 'no work to do' "$T/log"
  # A changed input is embedded again (by binlist-embed, the route taken
  # here), and binlist says nothing.
  printf 'more bytes\n' >>"$E/greeting.bin"
  timeout 600 cmake --build "$E/build" >"$T/log" 2>&1
  check "changed input is embedded again ($how)" grep -q 'Embedding greeting hello_image in embed_example' "$T/log"
  check "a listing that succeeds prints nothing ($how)" sh -c "! grep -qE 'Ready|$BANNER_START' '$T/log'"
  check "example runs with the new bytes ($how)" "$E/build/embed_example"
  # A conversion that fails fails the build, with the program's message.
  printf 'not an executable, but long enough' >"$E/hello.exe"
  check "failing conversion fails the build ($how)" sh -c \
    "! timeout 600 cmake --build '$E/build' >'$T/log' 2>&1 && grep -q 'Illegal EXE-identification in exefile' '$T/log'"
done
fi

# --- a project with C++ alone gets its array from a C++ source
if chosen "C++ only"; then
C=$T/cxx-only
mkdir "$C" && printf 'xyz' >"$C/data.bin"
cat >"$C/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.25)
project(cxx_only LANGUAGES CXX)
find_package(binlist CONFIG REQUIRED)
add_executable(cxx_only main.cpp)
binlist_embed(cxx_only NAME blob INPUT data.bin)
CMAKE
printf '#include "binlist/blob.h"\nint main() { return !(blob_size == 3 && blob[2] == 0x7A); }\n' >"$C/main.cpp"
builds "C++-only project builds" "$C" "$C/build" -G Ninja -DCMAKE_PREFIX_PATH="$P"
check "C++-only project runs" "$C/build/cxx_only"
fi

# --- binlist_embed: one NAME in two targets, one NAME twice in a target,
# names that differ in case, an empty image.
if chosen "binlist_embed names"; then
C=$T/embed-cases
mkdir "$C" && printf 'abc' >"$C/a.bin" && printf 'bcdef' >"$C/b.bin"
cp "$SRC/examples/embed/hello.exe" "$C/hello.exe"
head -c 32 "$C/hello.exe" >"$C/empty.exe"  # the header alone: an empty image
cat >"$C/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.25)
project(embed_cases LANGUAGES C)
find_package(binlist CONFIG REQUIRED)
add_executable(one one.c)
add_executable(two two.c)
binlist_embed(one NAME blob INPUT a.bin)
binlist_embed(one NAME BLOB INPUT b.bin)
binlist_embed(two NAME blob INPUT b.bin)
if(TWICE)
  binlist_embed(one NAME blob INPUT b.bin)
endif()
if(EMPTY)
  add_executable(three three.c)
  binlist_embed(three NAME image INPUT empty.exe IMAGE)
endif()
CMAKE
printf '#include "binlist/blob.h"\n#include "binlist/BLOB.h"\nint main(void) { return !(blob_size == 3 && blob[0] == 0x61 && BLOB_size == 5 && BLOB[0] == 0x62); }\n' >"$C/one.c"
printf '#include "binlist/blob.h"\nint main(void) { return !(blob_size == 5 && blob[0] == 0x62); }\n' >"$C/two.c"
printf '#include "binlist/image.h"\nint main(void) { return (int)image_size; }\n' >"$C/three.c"
builds "embed cases build" "$C" "$C/build" -G Ninja -DCMAKE_PREFIX_PATH="$P"
check "one NAME in two targets keeps their bytes apart" "$C/build/two"
check "names that differ in case are two arrays" "$C/build/one"
check "a build that embeds prints nothing from binlist" sh -c "! grep -qE 'Ready|$BANNER_START' '$T/log'"
timeout 600 cmake -S "$C" -B "$C/twice" -G Ninja -DCMAKE_PREFIX_PATH="$P" -DTWICE=ON >"$T/log" 2>&1
check "one NAME twice in a target is refused, naming it" \
  grep -q 'binlist_embed: NAME blob is used twice in target one' "$T/log"
timeout 600 cmake -S "$C" -B "$C/empty" -G Ninja -DCMAKE_PREFIX_PATH="$P" -DEMPTY=ON >"$T/log" 2>&1
check "an empty image fails the build with a message" sh -c \
  "! timeout 600 cmake --build '$C/empty' --target three >'$T/log' 2>&1 && grep -q 'image of .*empty.exe is empty' '$T/log'"
fi

# --- the README's snippets, pasted into new projects
R=$T/readme
if chosen "README snippets"; then
for route in installed fetched make; do
  mkdir -p "$R/$route/assets" "$R/$route/boot"
  head -c 100 /dev/urandom >"$R/$route/assets/logo.png"
  cp "$SRC/examples/embed/hello.exe" "$R/$route/boot/boot.exe"
  snippet main.cpp >"$R/$route/main.cpp"
done
snippet installed/CMakeLists.txt >"$R/installed/CMakeLists.txt"
snippet fetched/CMakeLists.txt | sed "s|/path/to/binlist|$SRC|" >"$R/fetched/CMakeLists.txt"
for route in installed fetched; do
  builds "README project builds ($route)" "$R/$route" "$R/$route/build" -G Ninja -DCMAKE_PREFIX_PATH="$P"
  check "README project runs ($route)" sh -c "'$R/$route/build/app' | grep -q '^100 bytes of logo'"
done
for f in Makefile logo.h logo.c; do snippet "make/$f" >"$R/make/$f"; done
# Hand-written headers are where the make rules have them.
sed -i 's|"binlist/|"|' "$R/make/main.cpp"
sed 's/logo/boot/g' "$R/make/logo.h" >"$R/make/boot.h"
sed 's/logo/boot/g' "$R/make/logo.c" >"$R/make/boot.c"
if (cd "$R/make" && PATH="$P/bin:$PATH" timeout 600 make >"$T/log" 2>&1); then pass; else
  cat "$T/log"; fail "README make rules build"; fi
check "README make project runs" sh -c "'$R/make/app' | grep -q '^100 bytes of logo'"
check "README source also builds as C++" sh -c "cd '$R/make' && cp logo.c logo.cpp &&
  timeout 600 c++ -c logo.cpp -o logo_cpp.o && timeout 600 c++ -o app_cpp main.o logo_cpp.o boot.o && ./app_cpp >/dev/null"
fi

# The README's smallest project, built as it shows, against an install in
# ~/.local.
mkdir -p "$R/readme" "$T/readme-home" && ln -s "$P" "$T/readme-home/.local"
for f in CMakeLists.txt main.c; do snippet "readme/$f" >"$R/readme/$f"; done
{ printf '\211PNG'; head -c 96 /dev/urandom; } >"$R/readme/logo.png"
(cd "$R/readme" && HOME=$T/readme-home timeout 900 bash -ec "$(snippet readme/build)") >"$T/log" 2>&1
check "README's smallest project builds and runs: $(tail -5 "$T/log")" grep -qx '100 bytes of logo, the first 0x89' "$T/log"
# The README's quick check sets switches that scripts/test.sh reads.
for switch in $(snippet readme/light-run | grep -o 'BINLIST_[A-Z_]*='); do
  check "scripts/test.sh reads the README's $switch" grep -q "\${${switch%=}:-" "$SRC/scripts/test.sh"
done

# --- packages hold exactly what the install puts in place
if chosen "packages"; then
(cd "$BUILD" && timeout 600 cpack -G "DEB;TGZ" -B "$T/packages" >"$T/log" 2>&1) || { cat "$T/log"; fail "cpack"; }
deb=$(ls "$T"/packages/*.deb 2>/dev/null | head -1)
tgz=$(ls "$T"/packages/*.tar.gz 2>/dev/null | head -1)
if [ -n "$deb" ] && [ -n "$tgz" ]; then
  contents=$(dpkg-deb --contents "$deb")
  for p in $PROGRAMS; do
    check "deb lists $p" grep -q "./usr/$BINDIR/$p\$" <<<"$contents"
    check "deb lists the link $(lower "$p")" grep -q "./usr/$BINDIR/$(lower "$p") -> $p" <<<"$contents"
    check "deb lists the man page $p.1.gz" grep -q "./usr/$MANDIR/man1/$p.1.gz" <<<"$contents"
  done
  check "deb lists binlist-embed" grep -q "./usr/$BINDIR/binlist-embed\$" <<<"$contents"
  check "deb lists the man page binlist-embed.1.gz" \
    grep -q "./usr/$MANDIR/man1/binlist-embed.1.gz" <<<"$contents"
  info=$(dpkg-deb --field "$deb")
  check "deb fields in dpkg-gencontrol's order: $(cut -d: -f1 <<<"$info" | grep -v '^ ' | tr '\n' ' ')" \
    test "$(grep -v '^ ' <<<"$info" | cut -d: -f1 | tr '\n' ' ')" = \
         "Package Version Architecture Maintainer Installed-Size Depends Section Priority Description "
  check "deb is binlist $VERSION" grep -qx "Version: $VERSION" <<<"$info"
  check "the licence is in the copyright file alone" bash -c '! grep -qi licen <<<"$1"' _ "$info"
  # Installed-Size as dpkg-gencontrol itself counts it, over the same tree.
  if command -v dpkg-gencontrol >/dev/null; then
    G=$T/gencontrol
    mkdir -p "$G/debian" && dpkg-deb -x "$deb" "$G/tree"
    gzip -dc "$G/tree/usr/$DOCDIR/changelog.gz" >"$G/debian/changelog"
    printf 'Source: binlist\nMaintainer: x <x@x.invalid>\n\nPackage: binlist\nArchitecture: any\nDescription: x\n x\n' \
      >"$G/debian/control"
    counted=$(cd "$G" && dpkg-gencontrol -pbinlist -Ptree -O 2>/dev/null | sed -n 's/^Installed-Size: //p')
    check "Installed-Size is dpkg-gencontrol's $counted" grep -qx "Installed-Size: $counted" <<<"$info"
  else
    skip "Installed-Size against dpkg-gencontrol" "dpkg-dev is not installed"
  fi
  modes=$(dpkg-deb --contents "$deb" | awk '$1 !~ /^l/ && $1 != "drwxr-xr-x" && $1 != "-rw-r--r--" &&
                                             !($1 == "-rwxr-xr-x" && $6 ~ /\/bin\//)')
  check "deb modes are 0755 and 0644: $modes" test -z "$modes"
  dpkg-deb -x "$deb" "$T/deb"
  check "deb holds the install in Debian's form" test "$(tree "$T/deb/usr")" = "$(debian_form "$P")"
  # Debian's form: each document as it is in the tree, compressed (gzip
  # -9n, no name or time stamp) when over 4 KiB; the licence in the
  # copyright file, never compressed; the changelog and the pages
  # compressed.
  for doc in README.md docs/reliability.md docs/embedding.md docs/hosts.md; do
    [ -f "$SRC/$doc" ] || continue
    name=$T/deb/usr/$DOCDIR/$(basename "$doc")
    if [ "$(stat -c %s "$SRC/$doc")" -gt 4096 ]; then
      check "deb: $doc compressed, as it is" sh -c "gzip -dc '$name.gz' | cmp -s - '$SRC/$doc'"
      check "deb: $doc compressed without name or time" test "$(od -An -tx1 -j3 -N5 "$name.gz" | tr -d ' ')" = 0000000000
    else
      check "deb: $doc as it is" cmp -s "$name" "$SRC/$doc"
    fi
  done
  check "deb: the copyright file" cmp -s "$T/deb/usr/$DOCDIR/copyright" "$SRC/cmake/deb/copyright"
  check "deb: the man page compressed, as installed" sh -c \
    "gzip -dc '$T/deb/usr/$MANDIR/man1/RAWARRAY.1.gz' | cmp -s - '$P/$MANDIR/man1/RAWARRAY.1'"
  check "deb: the changelog names the version" sh -c \
    "gzip -dc '$T/deb/usr/$DOCDIR/changelog.gz' | head -1 | grep -qF '($VERSION)'"
  check "program from the deb runs" sh -c "'$T/deb/usr/$BINDIR/RAWDBLST' '$T/two.bin' '$T/out' | grep -qx 'Ready!!!'"
  mkdir "$T/tgz" && tar -xzf "$tgz" -C "$T/tgz"
  check "tgz holds what the install does, but for the uninstall's list" \
    test "$(tree "$T"/tgz/*)" = "$(tree "$P" | grep -v '^share/binlist/installed-files ')"
  check "tgz members are in name order" sh -c \
    "tar -tzf '$tgz' >'$T/members' && LC_ALL=C sort -c '$T/members'"
  if command -v lintian >/dev/null; then
    # Every tag fails the test but those of hardening the build's flags
    # did not ask for; lintian's temporary files stay in the test's own
    # directory.
    mkdir "$T/lintian"
    suppress=$(unasked_hardening "$BUILD")
    out=$(TMPDIR=$T/lintian lintian -I --pedantic --display-experimental --tag-display-limit 0 \
            ${suppress:+--suppress-tags "$suppress"} "$deb" 2>&1 | grep -v 'running with root privileges')
    check "lintian accepts the deb${suppress:+ (not asked for: $suppress)}: $out" test -z "$out"
  else
    skip "lintian on the deb" "lintian is not installed"
  fi
else
  fail "cpack made no .deb and .tar.gz"
fi
fi

# --- a newcomer's first steps, in a fresh copy of the tree: without the
# tools, as a user who is not root, one message names every missing
# package and nothing is built; then the demo, and the README's install
# after it, which needs all four programs.
if chosen "newcomer"; then
F=$T/repro/one
mkdir -p "$T/bare"
copy_project "$SRC" "$F"
chmod 755 "$F"  # the tree's own top directory may be private
for tool in bash dirname id env cat grep sed awk tr mktemp rm sort wc; do
  ln -s "$(command -v "$tool")" "$T/bare/$tool"
done
chmod o+x "$ROOT" "$T/repro"
if [ "$(id -u)" = 0 ] && command -v setpriv >/dev/null &&
   setpriv --reuid=65534 --regid=65534 --clear-groups test -x "$F/scripts/test.sh"; then
  timeout 60 setpriv --reuid=65534 --regid=65534 --clear-groups env -i PATH="$T/bare" \
    bash "$F/scripts/test.sh" >"$T/log" 2>&1
  check "test.sh without the tools fails" test $? = 1
  check "one message names every missing package: $(cat "$T/log")" \
    grep -qE '^  apt-get install -y cmake ninja-build g\+\+ shellcheck gcc nasm strace valgrind man-db dpkg dpkg-dev make lintian .*clang .*qemu-user .*wine wine64' "$T/log"
  # The packages that docs/testing.md names are every package a run can
  # need, and the message names none but those.
  documented=$(documented_packages)
  listed=$(env -i PATH="$PATH" BINLIST_LIST_PACKAGES=1 bash "$F/scripts/test.sh" 2>&1 | words_any_clang)
  check "docs/testing.md names every package test.sh can need: '$documented', test.sh: '$listed'" \
    test "$documented" = "$listed"
  told=$(sed -n 's/^  apt-get install -y //p' "$T/log" | words_any_clang)
  check "the message names only documented packages: $told" \
    test -z "$(comm -23 <(tr ' ' '\n' <<<"$told") <(tr ' ' '\n' <<<"$documented"))"
  check "nothing built without the tools" test ! -e "$F/build"
else
  skip "test.sh without the tools" "needs root and setpriv, to act as a user who is not root"
fi
if (cd "$F" && timeout 900 scripts/demo.sh >"$T/log" 2>&1); then pass; else cat "$T/log"; fail "demo.sh"; fi
check "the demo says where its listings are" grep -q "build/release/demo/" "$T/log"
check "the demo's C listing" test -s "$F/build/release/demo/sample.c"
check "the man page of the build renders" sh -c \
  "cd '$F' && MANWIDTH=80 man -l build/release/man/RAWARRAY.1 2>/dev/null | grep -q 'EXIT STATUS'"
# The README's install, as a user whose PATH has no ~/.local/bin: its
# export line finds the programs, and man their page.
(cd "$F" && HOME=$T/home timeout 900 env -u MANPATH bash -ec "$(snippet readme/install)
  command -v RAWARRAY; man -w RAWARRAY") >"$T/log" 2>&1
check "the README's install after the demo: $(tail -3 "$T/log")" test $? = 0
check "the README's PATH finds RAWARRAY" grep -qx "$T/home/.local/bin/RAWARRAY" "$T/log"
check "the README's PATH finds the man page" grep -qx "$T/home/.local/share/man/man1/RAWARRAY.1" "$T/log"
for p in $PROGRAMS; do
  check "$p installed after the demo" test -x "$T/home/.local/bin/$p"
done
# The uninstall that docs/hosts.md gives removes every file the install
# made, also after a package build and an install elsewhere, which write
# the build's install_manifest.txt again; the other install stays whole.
O=$T/elsewhere
(cd "$F" && timeout 600 cpack --preset release &&
 timeout 600 cmake --install build/release --prefix "$O") >"$T/log" 2>&1 ||
  { failed_log "$T/log"; fail "cpack and another install after the README's install"; }
cp -a "$O" "$T/elsewhere-before"
(cd "$F" && HOME=$T/home timeout 60 bash -ec "$(snippet hosts/uninstall)") >"$T/log" 2>&1
left=$(find "$T/home/.local" ! -type d)
check "the uninstall leaves no file: $left $(tail -3 "$T/log")" test -z "$left"
check "the uninstall leaves the other install whole: $(diff -r --no-dereference "$T/elsewhere-before" "$O" 2>&1 | head -5)" \
  diff -r --no-dereference "$T/elsewhere-before" "$O"
fi

# --- package builds of one commit, in different directories, with the
# files of one dated two days earlier, and under the umasks 022, 077 and
# 002, are the same to the byte: the copy of the demo above, and two more.
if chosen "same packages"; then
[ -d "$T/repro/one" ] || copy_project "$SRC" "$T/repro/one"
for copy in "other place/two" three; do
  copy_project "$SRC" "$T/repro/$copy"
done
find "$T/repro/other place/two" ! -path '*/cmake/deb/changelog.in' -exec touch -h -d '2 days ago' {} +
for build in "one 022" "other place/two 077" "three 002"; do
  copy=${build% *}
  (umask "${build##* }" && cd "$T/repro/$copy" && timeout 600 cmake --preset release &&
   timeout 600 cmake --build --preset release && timeout 600 cpack --preset release) >"$T/log" 2>&1 ||
    { failed_log "$T/log"; fail "package build in $copy"; }
done
for f in "binlist_${VERSION}_amd64.deb" "binlist-$VERSION-Linux.tar.gz"; do
  for copy in "other place/two" three; do
    check "$f is the same built in $copy" cmp "$T/repro/one/build/packages/$f" "$T/repro/$copy/build/packages/$f"
  done
done
fi


# --- built as Debian's dh builds a CMake project: a multiarch libdir, the
# distribution's flags from the environment, the tests (but for the
# valgrind run, which the other builds make), an install into a staging
# directory, and a consumer that finds the package there; and configured
# with the tests off, where 'ninja test' still runs.
if chosen "dh-style build"; then
if command -v dpkg-buildflags >/dev/null && command -v dpkg-architecture >/dev/null; then
  D=$T/dh
  copy_project "$SRC" "$D/src"
  multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
  obj=obj-$(dpkg-architecture -qDEB_HOST_GNU_TYPE)
  dh_args=(-G Ninja -DCMAKE_INSTALL_PREFIX=/usr -DCMAKE_BUILD_TYPE=None
           -DCMAKE_INSTALL_SYSCONFDIR=/etc -DCMAKE_INSTALL_LOCALSTATEDIR=/var
           -DCMAKE_EXPORT_NO_PACKAGE_REGISTRY=ON -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF
           -DFETCHCONTENT_FULLY_DISCONNECTED=ON -DCMAKE_INSTALL_RUNSTATEDIR=/run
           -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON "-DCMAKE_INSTALL_LIBDIR=lib/$multiarch")
  if (cd "$D/src" && eval "$(dpkg-buildflags --export=sh)" &&
      timeout 600 cmake -S . -B "$obj" "${dh_args[@]}" &&
      timeout 900 cmake --build "$obj" &&
      (cd "$obj" && timeout 900 ctest -j4 --output-on-failure -E '^e2e_valgrind$') &&
      DESTDIR="$D/stage" timeout 600 cmake --install "$obj") >"$T/log" 2>&1; then pass
  else failed_log "$T/log"; fail "a dh-style build, its tests and its install"; fi
  # Every flag of the distribution once on each line that compiles or
  # links the programs.
  eval "$(cd "$D/src" && dpkg-buildflags --export=sh)"
  lines "$D/src/$obj"
  once=$(once_each "$CPPFLAGS $CXXFLAGS" "$compiled")
  check "the distribution's compile flags stand once on each line: $once" test -z "$once"
  once=$(once_each "$LDFLAGS" "$linked")
  check "the distribution's link flags stand once on each line: $once" test -z "$once"
  unset CFLAGS CXXFLAGS CPPFLAGS LDFLAGS
  check "the package config where consumers of every architecture look" \
    test -f "$D/stage/usr/share/cmake/binlist/binlistConfig.cmake"
  check "the programs in the staged tree" test -x "$D/stage/usr/bin/IMGDBLST"
  check "no uninstall's list in a staged install" test ! -e "$D/stage/usr/share/binlist"
  E=$T/dh-consumer
  cp -r "$SRC/examples/embed" "$E"
  builds "a consumer builds against the package in the staged tree" "$E" "$E/build" -G Ninja \
    -DCMAKE_PREFIX_PATH="$D/stage/usr"
  check "the consumer of the package in the staged tree runs" "$E/build/embed_example"
  (cd "$D/src" && timeout 600 cmake -S . -B off "${dh_args[@]}" -DBUILD_TESTING=OFF &&
   cd off && timeout 600 ninja test) >"$T/log" 2>&1
  check "'ninja test' with the tests off: $(tail -3 "$T/log")" test $? = 0
  # The project's hardening with a distribution's flags: an option of the
  # project's is left out where the distribution chooses the same
  # (_FORTIFY_SOURCE, the stack protector, binding), and the rest stands once.
  eval "$(cd "$D/src" && dpkg-buildflags --export=sh)"
  CPPFLAGS="-Wdate-time -D_FORTIFY_SOURCE=3" CXXFLAGS=${CXXFLAGS/-Wformat /}
  CXXFLAGS=${CXXFLAGS/-fstack-protector-strong/-fstack-protector-all}
  LDFLAGS="-Wl,-z,relro -Wl,-z,lazy"
  export CPPFLAGS CXXFLAGS LDFLAGS
  (cd "$D/src" && timeout 600 cmake -S . -B flags -G Ninja -DBINLIST_HARDENING=ON -DBUILD_TESTING=OFF) >"$T/log" 2>&1 ||
    failed_log "$T/log"
  lines "$D/src/flags"
  once=$(once_each "$CPPFLAGS $CXXFLAGS -Wformat" "$compiled")
  check "the distribution's flags and the project's others stand once: $once" test -z "$once"
  once=$(once_each "$LDFLAGS" "$linked")
  check "the distribution's link flags stand once: $once" test -z "$once"
  check "the project's choices the distribution makes are left out" \
    lacks '-D_FORTIFY_SOURCE=2|-U_FORTIFY_SOURCE|-fstack-protector-strong|-z,now' "$compiled $linked"
  # A later configure: CMAKE_CXX_FLAGS given takes effect, and the
  # environment is what it was at the first.
  CPPFLAGS=-DLATER CXXFLAGS=-O3 LDFLAGS=-Wl,-z,defs
  (cd "$D/src" && timeout 600 cmake -S . -B flags -DCMAKE_CXX_FLAGS=-O0) >"$T/log" 2>&1 || failed_log "$T/log"
  lines "$D/src/flags"
  once=$(once_each "-O0 -D_FORTIFY_SOURCE=3 -fstack-protector-strong" "$compiled")
  check "-DCMAKE_CXX_FLAGS of a later configure holds, with the first CPPFLAGS: $once" test -z "$once"
  check "the environment of a later configure is not read" \
    lacks '-O2|-O3|-DLATER|-z,defs|-fstack-protector-all' "$compiled $linked"
  unset CFLAGS CXXFLAGS CPPFLAGS LDFLAGS
else
  skip "a dh-style build" "dpkg-dev is not installed"
fi
fi

finish
