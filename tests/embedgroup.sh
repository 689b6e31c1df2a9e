#!/usr/bin/env bash
# Groups of files: binlist-embed --group and binlist_embed_group. A tree
# with subdirectories, hidden and backup files, an empty file, a link to a
# file and one to a directory, and names that are no C identifier (a
# space, dots, a byte beyond ASCII), walked whole, by a glob, and as a
# list; its index compiled as C89 with -pedantic -Werror and read back in
# C and in C++20 (constexpr lookups in static_assert), every entry's bytes
# compared with its file and names it does not hold refused; an empty
# directory; the same index whatever order the files were made in; the
# clashes and the names refused, each naming what clashes; then CMake
# consumers on the object, .incbin and listing routes (Ninja and
# Makefiles), and the recipes of docs/embedding.md for make and Meson, each
# built again after a file is added and one removed. One asset's header:
# its C++20 views (a span, a TEXT's string_view) on each route.
# Usage: tests/embedgroup.sh SOURCE-DIR BUILD-DIR
set -u
SRC=$(cd "$1" && pwd)
BUILD=$(cd "$2" && pwd)
. "$SRC/tests/lib.sh"
T=$ROOT
ONLY=${BINLIST_EMBEDGROUP_ONLY:-}
export LC_ALL=C.UTF-8
isolate_from_user
P=$T/prefix
timeout 600 cmake --install "$BUILD" --prefix "$P" >/dev/null || fail "cmake --install"
EMBED=$P/${BINLIST_BINDIR:-bin}/binlist-embed
CC=${CC:-cc}

# tree DIR: the tree of files the cases embed.
tree() {
  mkdir -p "$1/img/sub" "$1/imgx" "$1/.git" "$1/empty"
  printf 'hello' >"$1/a.txt"
  printf 'upper' >"$1/A.txt"
  : >"$1/empty.bin"
  printf 'js' >"$1/dots.in.name.js"
  printf 'css' >"$1/with space.css"
  printf 'caf\xc3\xa9' >"$1/café.txt"
  head -c 5000 /dev/urandom >"$1/img/logo.png"
  head -c 70000 /dev/urandom >"$1/img/sub/deep.bin"
  printf 'x' >"$1/imgx/d.png"
  printf 'h' >"$1/.hidden"
  printf 'g' >"$1/.git/config"
  printf 'b' >"$1/backup.txt~"
  printf 'e' >"$1/#autosave#"
  ln -s a.txt "$1/link.txt"
  ln -s img "$1/linkdir"
}
# expected DIR [FIND-ARGS...]: the paths a recursive walk with no pattern
# takes, in the order of their bytes.
expected() {
  (cd "$1" && find . -mindepth 1 -name '.*' -prune -o -xtype f ! -name '*~' ! -name '#*#' -print |
     sed 's|^\./||' | LC_ALL=C sort)
}

# The C reader: prints each entry's name in order, checks its bytes
# against the file in DIR, that every name finds itself and no name the
# group does not hold is found, and the counts under directories.
cat >"$T/reader.c" <<'C'
#include <stdio.h>
#include <string.h>

#include "grp.h"

static int same_as_file(const char *dir, const struct binlist_group_entry *e)
{
    char path[4096];
    unsigned char buf[4096];
    unsigned long at = 0;
    size_t n;
    FILE *f;
    sprintf(path, "%s/%.*s", dir, (int)e->name_length, e->name);
    f = fopen(path, "rb");
    if (f == 0)
        return 0;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) {
        if (at + n > e->length || memcmp(buf, e->data + at, n) != 0) {
            fclose(f);
            return 0;
        }
        at += n;
    }
    fclose(f);
    return at == e->length;
}

int main(int argc, char **argv)
{
    static const char *const absent[] = {"nope", "img", "img/", "a.tx", "a.txtx", "IMG/logo.png",
                                         ".hidden", "backup.txt~", "linkdir/logo.png", ""};
    struct binlist_group_entry e;
    unsigned long k, length, first, n;
    const unsigned char *p;
    int status = 0;
    for (k = 0; grp_entry(k, &e); ++k) {
        printf("%.*s\n", (int)e.name_length, e.name);
        if (!same_as_file(argv[1], &e)) {
            fprintf(stderr, "bytes differ: %.*s\n", (int)e.name_length, e.name);
            status = 1;
        }
        p = grp_find(e.name, e.name_length, &length);
        if (p != e.data || length != e.length) {
            fprintf(stderr, "not found: %.*s\n", (int)e.name_length, e.name);
            status = 1;
        }
    }
    if (k != grp_count)
        status = 1;
    for (k = 0; k < sizeof absent / sizeof absent[0]; ++k) {
        length = 7;
        if (grp_find(absent[k], strlen(absent[k]), &length) != 0 || length != 0) {
            fprintf(stderr, "found what it does not hold: %s\n", absent[k]);
            status = 1;
        }
    }
    for (k = 2; k < (unsigned long)argc; ++k) {
        n = grp_under(argv[k], strlen(argv[k]), &first);
        printf("under %s: %lu", argv[k], n);
        while (n-- > 0 && grp_entry(first++, &e))
            printf(" %.*s", (int)e.name_length, e.name);
        printf("\n");
    }
    return status;
}
C

# embed NAME DIR OPTIONS...: runs binlist-embed for the group grp of DIR
# into the case directory: the object of its bytes, the index, the header.
probe() {
  [ -f "$T/probe.o" ] || { "$EMBED" --print-probe-source >"$T/probe.c" &&
                           "$CC" -c "$T/probe.c" -o "$T/probe.o"; }
}
embed() {
  probe && "$EMBED" --group grp --dir "$1" "${@:2}" --like "$T/probe.o" --object grp.o \
    --bytes grp.bin --index-source grp.c --index-header grp.h --depfile grp.d
}
# reads DIR [DIR-ARGS...]: builds the reader as C89 and runs it.
reads() {
  "$CC" -std=c89 -pedantic -Werror -Wall -Wextra -I. -o reader "$T/reader.c" grp.c grp.o \
    >cc.log 2>&1 || { cat cc.log; return 1; }
  ./reader "$@" >read.out 2>read.err || { cat read.err; return 1; }
}

if begin "a tree, walked whole: every file in the order of its bytes, C89 and C++20"; then
  tree site
  embed site --recursive 2>err.log
  check "binlist-embed succeeds, silent: $(cat err.log)" test ! -s err.log
  check "the C89 index reads back every file" reads site img img/ im imgx "" img/sub
  expected site >want
  check "the entries are the files, hidden ones, backups and a linked directory left out: $(grep -v '^under' read.out | diff want - | head -5)" \
    sh -c "grep -v '^under' read.out | diff -q want - >/dev/null"
  check "under a directory: whole directories ($(grep '^under img:' read.out))" \
    grep -qx 'under img: 2 img/logo.png img/sub/deep.bin' read.out
  check "img/ is img" grep -qx 'under img/: 2 img/logo.png img/sub/deep.bin' read.out
  check "im is no directory" grep -qx 'under im: 0' read.out
  check "imgx is its own" grep -qx 'under imgx: 1 imgx/d.png' read.out
  check "\"\" is every entry" grep -q "^under : $(wc -l <want) " read.out
  check "the C names are the documented ones" \
    sh -c "grep -q '#define grp_caf_xC3_xA9_txt ' grp.h && grep -q '#define grp_with_space_css ' grp.h &&
           grep -q '#define grp_dots_in_name_js ' grp.h && grep -q '#define grp_img_sub_deep_bin_size 70000UL' grp.h &&
           grep -q '#define grp_empty_bin_size 0UL' grp.h"
  cat >cxx.cpp <<'CXX'
#include <cstring>

#include "grp.h"

static_assert(binlist::grp::find("img/logo.png")->length == 5000);
static_assert(binlist::grp::find("img/sub/deep.bin")->length == grp_img_sub_deep_bin_size);
static_assert(binlist::grp::find("caf\xc3\xa9.txt") != nullptr);
static_assert(binlist::grp::find("img") == nullptr);
static_assert(binlist::grp::find("empty.bin")->length == 0);
static_assert(binlist::grp::under("img").size() == 2);
static_assert(binlist::grp::under("imgx/").size() == 1);
static_assert(binlist::grp::entries.size() == grp_count);
constexpr auto logo = binlist::grp::bytes("img/logo.png");
static_assert(logo.size() == sizeof grp_img_logo_png);
static_assert(binlist::grp::bytes("nope").data() == nullptr);

int main()
{
    for (const auto& e : binlist::grp::entries) {
        unsigned long n = 0;
        const unsigned char* p = grp_find(e.name.data(), e.name.size(), &n);
        const auto b = binlist::grp::bytes(e);
        if (p != b.data() || n != b.size() || binlist::grp::byte_view(e).size() != n)
            return 1;
    }
    return std::memcmp(grp_a_txt, "hello", 5) == 0 && logo.data() == grp_img_logo_png ? 0 : 1;
}
CXX
  for cxx in g++ clang++; do
    if command -v $cxx >/dev/null; then
      $cxx -std=c++20 -Wall -Wextra -Werror -I. -c cxx.cpp -o cxx.o >cxx.log 2>&1
      check "$cxx -std=c++20: the constexpr lookups compile and agree with C: $(cat cxx.log)" \
        sh -c "$CC -c grp.c -o grp_c.o && $cxx -o cxx cxx.o grp_c.o grp.o && ./cxx"
    fi
  done
  check "the index compiles as C++ too" sh -c "g++ -x c++ -std=c++11 -pedantic -Werror -c grp.c -o /dev/null"
  check "and the header under C++98 gives the C declarations" \
    sh -c "printf '#include \"grp.h\"\nint main() { return grp_count == 0; }\n' >old.cpp && g++ -std=c++98 -pedantic -Werror -I. -c old.cpp -o /dev/null"
  check "the dependency file names each directory read and each file" \
    sh -c "grep -q '^ site/img/sub \\\\\$' grp.d && grep -q 'site/with\\\\ space.css' grp.d && grep -q 'probe.o\$' grp.d"
  touch -d '2000-01-01' grp.o grp.bin grp.c grp.h
  embed site --recursive
  check "a run with nothing changed rewrites nothing" \
    sh -c "[ \$(find grp.o grp.bin grp.c grp.h -newer site/a.txt | wc -l) = 0 ]"
  end
fi

if begin "a glob, a list, and TEXT: the files asked for, a C string each"; then
  tree site
  embed site --glob '*.txt' --glob '*.css' --text 2>err.log
  check "binlist-embed succeeds: $(cat err.log)" test ! -s err.log
  reads site
  check "the glob takes the top directory's names it matches, no hidden one: $(tr '\n' ' ' <read.out)" \
    test "$(tr '\n' ' ' <read.out)" = 'A.txt a.txt café.txt link.txt with space.css '

  check "with TEXT each array holds a 0 after the bytes, not counted" \
    grep -q '#define grp_a_txt (\*(const unsigned char (\*)\[6\])' grp.h
  printf '#include "grp.h"\n#include <string_view>\nint main() { return binlist::grp::text(*binlist::grp::find("a.txt")) == std::string_view("hello") ? 0 : 1; }\n' >t.cpp
  check "a TEXT entry is a string_view without its 0" \
    sh -c "g++ -std=c++20 -I. t.cpp grp.o -o t && ./t"
  embed site --glob '.hid*'
  check "a pattern that begins with '.' takes a hidden file" \
    sh -c "grep -q '#define grp_hidden_size 1UL' grp.h && [ \$(grep -c '_size ' grp.h) = 1 ]"
  embed site --file img/logo.png --file 'with space.css' --file 'café.txt' && reads site
  check "a list takes its files, in the order of their bytes: $(tr '\n' '|' <read.out)" \
    test "$(tr '\n' '|' <read.out)" = 'café.txt|img/logo.png|with space.css|'

  end
fi

if begin "an empty directory is an empty group"; then
  mkdir site
  embed site --recursive 2>err.log
  check "binlist-embed succeeds: $(cat err.log)" test ! -s err.log
  reads site
  status=$?
  check "its count is 0 and nothing is found" sh -c "[ $status = 0 ] && [ ! -s read.out ] && grep -q 'grp_count 0UL' grp.h"
  end
fi

if begin "the same index and bytes whatever order the files were made in"; then
  mkdir one two
  for f in b a c/d c/a z A; do mkdir -p "one/$(dirname "$f")"; printf '%s' "$f" >"one/$f"; done
  for f in A z c/a c/d a b; do mkdir -p "two/$(dirname "$f")"; printf '%s' "$f" >"two/$f"; done
  embed one --recursive && mkdir 1 && mv grp.c grp.h grp.bin 1/ && embed two --recursive
  check "the two are byte for byte the same" sh -c "cmp 1/grp.c grp.c && cmp 1/grp.h grp.h && cmp 1/grp.bin grp.bin"
  end
fi

# Refusals: a tree, what is refused, the status and what the message says.
refused() {
  local what=$1 setup=$2 status=$3 message=$4
  shift 4
  if begin "refused: $what"; then
    mkdir site
    (cd site && eval "$setup")
    embed site "$@" >out.log 2>err.log
    local got=$?
    check "status $status, got $got: $(cat err.log)" test "$got" = "$status"
    check "the message names it: $(cat err.log)" grep -qF -- "binlist-embed: $message" err.log
    check "nothing is written" test ! -e grp.bin -a ! -e grp.c -a ! -e grp.o
    end
  fi
}
refused "two paths with one C name" "printf 1 >a.b; printf 2 >a_b" 1 \
  "the C name grp_a_b would be both the bytes of site/a.b and the bytes of site/a_b" --recursive
refused "a file and another's size" "printf 1 >x; printf 2 >x.size" 1 \
  "the C name grp_x_size would be both the size of site/x and the bytes of site/x.size" --recursive
refused "a name of the group's own" "printf 1 >find" 1 \
  "the C name grp_find would be both a name of group grp's own and the bytes of site/find"
refused "a name with no letter or digit" "printf 1 >-" 1 "site/- gives no C name"
refused "a name that is not UTF-8" "printf 1 >\$'a\\xff'" 1 \
  'site/a\xFF has a name that is not UTF-8, which the index cannot hold'
refused "a link to nothing" "ln -s nothing dangling" 1 "site/dangling is a symbolic link to nothing"
refused "a FIFO" "mkfifo pipe" 1 "site/pipe is not a regular file"
refused "a listed path that climbs" "printf 1 >a" 1 "--file ../a is not a path relative" --file ../a
refused "a path listed twice" "printf 1 >a" 1 "--file a is given twice" --file a --file a
refused "a listed file that is not there" ":" 1 "Error while opening sourcefile <site/gone>." --file gone
refused "a glob beside a list" "printf 1 >a" 2 "--file lists the files of a group" --file a --glob '*'
if begin "refused: an output that is a file of the group"; then
  mkdir site && printf 1 >site/a
  probe && "$EMBED" --group grp --dir site --file a --bytes site/a --index-source grp.c >out.log 2>err.log
  status=$?
  check "status 1: $(cat err.log)" test "$status" = 1
  check "it names both: $(cat err.log)" grep -qF 'binlist-embed: Error: Destfile <site/a> is the sourcefile <site/a>.' err.log
  check "the file is as it was" test "$(cat site/a)" = 1
  end
fi

if begin "refused: one new output by two paths"; then
  mkdir site sub && printf 1 >site/a
  "$EMBED" --group grp --dir site --bytes grp.bin --index-source sub/../grp.bin >out.log 2>err.log
  status=$?
  check "status 1: $(cat err.log)" test "$status" = 1
  check "it names it: $(cat err.log)" grep -qF 'binlist-embed: Error: Destfile <grp.bin> is named twice as an output.' err.log
  check "nothing is written" test ! -e grp.bin
  ln -s grp.bin link.c
  "$EMBED" --group grp --dir site --bytes grp.bin --index-source link.c >out.log 2>err.log
  status=$?
  check "a link to a new output: status 1: $(cat err.log)" test "$status" = 1
  check "it names the link: $(cat err.log)" grep -qF 'binlist-embed: Error: Destfile <link.c> is named twice as an output.' err.log
  check "the bytes are kept" test "$(cat grp.bin)" = 1
  end
fi

if begin "refused: a group name that ends in _, and one given twice"; then
  mkdir site
  "$EMBED" --group grp_ --dir site --bytes grp.bin 2>err.log
  status=$?
  check "status 2: $(cat err.log)" test "$status" = 2
  check "it says why: $(cat err.log)" grep -qF "binlist-embed: --group grp_ ends in '_'" err.log
  "$EMBED" --group a --group b --dir site --bytes grp.bin 2>err.log
  status=$?
  check "twice: status 2: $(cat err.log)" sh -c "test $status = 2 && grep -qF 'option --group is given twice' err.log"
  end
fi
if begin "refused: an output in a directory the group walks"; then
  mkdir -p site/sub && printf 1 >site/a
  probe && "$EMBED" --group grp --dir site --recursive --bytes site/sub/grp.bin >out.log 2>err.log
  status=$?
  check "status 1: $(cat err.log)" test "$status" = 1
  check "it says so: $(cat err.log)" \
    grep -qF 'binlist-embed: the output <site/sub/grp.bin> is in a directory that the group grp reads: write it elsewhere' err.log
  check "and writes nothing there" test ! -e site/sub/grp.bin
  end
fi

# --- CMake consumers: each route, a file added and one removed
cat >"$T/main.c" <<'C'
#include <stdio.h>
#include <string.h>

#include "binlist/grp.h"

int main(int argc, char **argv)
{
    unsigned long length;
    const unsigned char *p = grp_find(argv[1], strlen(argv[1]), &length);
    if (p == 0)
        return 3;
    fwrite(p, 1, length, stdout);
    return 0;
}
C
# consumer ROUTE GENERATOR: configures and builds a project whose program
# prints the file of the group its argument names.
consumer() {
  mkdir -p app
  cp "$T/main.c" app/main.c
  tree app/site
  cat >app/CMakeLists.txt <<'CM'
cmake_minimum_required(VERSION 3.25)
project(app LANGUAGES C)
find_package(binlist CONFIG REQUIRED)
add_executable(app main.c)
binlist_embed_group(app NAME grp DIRECTORY site RECURSIVE ALIGN 16)
CM
  builds "$1 with $2: configures and builds" app build -G "$2" -DCMAKE_PREFIX_PATH="$P" \
    -DBINLIST_EMBED_ROUTE="$1"
}
# prints_all: the program prints every file of site/ as it is.
prints_all() {
  local f
  expected app/site >want
  while IFS= read -r f; do
    build/app "$f" | cmp -s - "app/site/$f" || { echo "differs: $f"; return 1; }
  done <want
}
# aligned HEADER: every entry of the group begins at a multiple of 16.
aligned() {
  grep -oE 'grp_bytes \+ [0-9]+\)' "$1" | tr -dc '0-9\n' | awk '$1 % 16 { bad = 1 } END { exit bad }'
}
for route in object incbin listing; do
  for generator in Ninja "Unix Makefiles"; do
    [ "$route" != object ] && [ "$generator" != Ninja ] && continue
    if begin "binlist_embed_group, $route route, $generator"; then
      consumer "$route" "$generator"
      shown=$route
      [ "$route" = incbin ] && shown=.incbin
      check "the configure line names the route" grep -q "binlist_embed routes: app $shown" "$ROOT/log"
      check "every file's bytes, read back from the program" prints_all
      check "a name it does not hold is refused" sh -c "build/app nope >/dev/null; test \$? = 3"
      check "every entry is aligned as asked" aligned build/binlist_embed/app/include/binlist/grp.h
      printf 'new' >app/site/img/new.txt
      rm app/site/imgx/d.png
      timeout 600 cmake --build build >"$ROOT/log" 2>&1 || failed_log "$ROOT/log"
      check "a file added is found by the next build" sh -c "[ \"\$(build/app img/new.txt)\" = new ]"
      check "a file removed is gone" sh -c "build/app imgx/d.png >/dev/null; test \$? = 3"
      check "and the rest still read back" prints_all
      if [ "$generator" = Ninja ]; then
        timeout 600 cmake --build build >"$ROOT/log" 2>&1
        check "a build with nothing changed does nothing" grep -q 'no work to do' "$ROOT/log"
      fi
      end
    fi
  done
done

if begin "binlist_embed_group EXPORT: a shared library with hidden visibility gives its group"; then
  mkdir site && printf 'data' >site/a.txt
  printf 'int assets_version(void) { return 1; }\n' >lib.c
  cat >main.c <<'C'
#include <stdio.h>

#include "binlist/web.h"

int main(void)
{
    unsigned long n;
    const unsigned char *p = web_find("a.txt", 5, &n);
    if (p == 0)
        return 3;
    fwrite(p, 1, n, stdout);
    return web_a_txt[0] == 'd' ? 0 : 1;
}
C
  cat >CMakeLists.txt <<'CM'
cmake_minimum_required(VERSION 3.25)
project(p LANGUAGES C)
set(CMAKE_C_VISIBILITY_PRESET hidden)
find_package(binlist CONFIG REQUIRED)
add_library(assets SHARED lib.c)
binlist_embed_group(assets NAME web DIRECTORY site EXPORT PUBLIC)
add_executable(app main.c)
target_link_libraries(app PRIVATE assets)
CM
  builds "it builds" . build -G Ninja -DCMAKE_PREFIX_PATH="$P"
  check "the program finds the file through the library" sh -c "[ \"\$(build/app)\" = data ]"
  end
fi

# binlist_embed_group refusals at configure: the call, what CMake says.
if begin "binlist_embed_group: calls refused at configure"; then
  mkdir site && printf 1 >site/a && printf 'int main(void) { return 0; }\n' >main.c
  while IFS='|' read -r call message; do
    printf 'cmake_minimum_required(VERSION 3.25)\nproject(p LANGUAGES C)\nfind_package(binlist CONFIG REQUIRED)\nadd_executable(app main.c)\n%b\n' \
      "$call" >CMakeLists.txt
    rm -rf build
    timeout 600 cmake -S . -B build -DCMAKE_PREFIX_PATH="$P" >log 2>&1
    status=$?
    check "$call: refused ($status), saying: $message: $(grep -A2 'CMake Error' log | tail -2)" \
      sh -c "test $status != 0 && tr -s ' \n' ' ' <log | grep -qF -- \"\$1\"" sh "$message"
  done <<'CASES'
binlist_embed_group(app NAME g DIRECTORY site)\nbinlist_embed_group(app NAME g DIRECTORY site)|binlist_embed_group: NAME g is used twice in target app
binlist_embed(app NAME g INPUT site/a)\nbinlist_embed_group(app NAME g DIRECTORY site)|binlist_embed_group: NAME g is used twice in target app
binlist_embed_group(app NAME g DIRECTORY nowhere)|binlist_embed_group: DIRECTORY nowhere of NAME g is no directory
binlist_embed_group(app NAME g DIRECTORY site FILES a GLOB *)|usage: binlist_embed_group(<target> NAME <name> DIRECTORY <dir>
binlist_embed_group(app NAME g_ DIRECTORY site)|binlist_embed_group: NAME g_ is not a C identifier
binlist_embed_group(app NAME class DIRECTORY site)|binlist_embed_group: NAME class is a C or C++ keyword
binlist_embed_group(nothing NAME g DIRECTORY site)|binlist_embed_group: nothing is not a target
CASES
  end
fi

# --- one asset's header: its C++20 views on each route, the C as it was
if command -v g++ >/dev/null; then
  for route in object incbin listing; do
    if begin "one asset's C++20 views, $route route"; then
      printf 'shader text' >shader.txt
      head -c 300 /dev/urandom >logo.bin
      cat >CMakeLists.txt <<'CM'
cmake_minimum_required(VERSION 3.25)
project(views LANGUAGES C CXX)
set(CMAKE_CXX_STANDARD 20)
find_package(binlist CONFIG REQUIRED)
add_executable(app main.cpp old.c)
binlist_embed(app NAME shader INPUT shader.txt TEXT)
binlist_embed(app NAME logo INPUT logo.bin)
set_source_files_properties(old.c PROPERTIES COMPILE_OPTIONS "-std=c89;-pedantic;-Werror")
CM
      cat >main.cpp <<'CXX'
#include <cstddef>
#include <cstdio>

#include "binlist/logo.h"
#include "binlist/shader.h"

static_assert(binlist::logo.size() == 300 && binlist::shader.size() == 11);
static_assert(sizeof shader == 12 && binlist::shader.data() == shader);

int main()
{
    const auto text = binlist::shader_text();
    const auto bytes = std::as_bytes(binlist::logo);
    std::fwrite(binlist::logo.data(), 1, binlist::logo.size(), stdout);
    return text == "shader text" && bytes.size() == logo_size && bytes[0] == std::byte{logo[0]} ? 0 : 1;
}
CXX
      printf '#include "binlist/logo.h"
#include "binlist/shader.h"
unsigned long total(void) { return logo_size + shader_size; }
' >old.c
      builds "it builds, C89 beside C++20" . build -G Ninja -DCMAKE_PREFIX_PATH="$P" -DBINLIST_EMBED_ROUTE=$route
      check "the views hold the bytes, the text without its 0" sh -c "build/app | cmp -s - logo.bin"
      end
    fi
  done
fi

# --- the recipes of docs/embedding.md outside CMake
run_outside() { (cd "$W" && PATH="$P/${BINLIST_BINDIR:-bin}:$PATH" timeout 600 "$@"); }
recipe() {
  tree site
  printf '<h1>' >site/index.html
  snippet group/main.c | sed 's|binlist/web.h|web.h|' >main.c
}
if begin "the make recipe of a group"; then
  recipe
  snippet group/Makefile >Makefile
  run_outside make -s >log 2>&1
  check "make builds it: $(tail -3 log)" sh -c "./app img/logo.png | cmp -s - site/img/logo.png"
  run_outside make -s >log 2>&1
  check "again, nothing to do: $(cat log)" test ! -s log
  printf 'new' >site/new.txt
  rm site/dots.in.name.js
  run_outside make -s >log 2>&1
  check "a file added is found and one removed is gone: $(cat log)" \
    sh -c "[ \"\$(./app new.txt)\" = new ] && ! ./app dots.in.name.js >/dev/null"
  end
fi
if begin "the Meson recipe of a group"; then
  if command -v meson >/dev/null; then
    recipe
    snippet group/meson.build >meson.build
    run_outside meson setup build >log 2>&1 && run_outside ninja -C build >log 2>&1
    check "Meson builds it: $(tail -3 log)" sh -c "build/app img/logo.png | cmp -s - site/img/logo.png"
    printf 'new' >site/img/new.txt
    rm site/dots.in.name.js
    run_outside ninja -C build >log 2>&1
    check "a file added is found and one removed is gone: $(tail -3 log)" \
      sh -c "[ \"\$(build/app img/new.txt)\" = new ] && ! build/app dots.in.name.js >/dev/null"
    end
  else
    skip_case "needs meson"
  fi
fi
if begin "the program of docs/embedding.md, one file beside a directory"; then
  mkdir -p assets site/css
  head -c 100 /dev/urandom >assets/logo.png
  printf '<h1>' >site/index.html
  printf 'body{}' >site/css/main.css
  snippet group/CMakeLists.txt >CMakeLists.txt
  snippet group/main.cpp >main.cpp
  if command -v g++ >/dev/null; then
    builds "it builds" . build -G Ninja -DCMAKE_PREFIX_PATH="$P"
    check "it finds a file by its path" sh -c "[ \"\$(build/app css/main.css | tail -1)\" = 'body{}' ]"
    check "and none it does not hold" sh -c "! build/app css >/dev/null"
  fi
  end
fi
finish
