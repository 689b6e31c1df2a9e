# shellcheck shell=bash
# Sourced by the shell test tables (e2e.sh, roundtrip.sh, samehost.sh,
# install.sh, embed.sh): a scratch directory, cases and checks, the counts
# and the closing line.
#
# A check outside a case counts by itself; inside begin ... end, the case
# counts once, and fails if any of its checks did.
#
# ONLY, when a table sets it (from its BINLIST_<TABLE>_ONLY), is an
# extended regular expression: the cases whose names it does not match
# are left out, and not counted.
ROOT=$(mktemp -d)
# Unmounts what the cases mounted below ROOT, deepest first.
unmount_all() {
  awk -v root="$ROOT/" 'index($2, root) == 1 { print $2 }' /proc/mounts 2>/dev/null | sort -r |
    while read -r m; do umount "$m"; done
}
trap 'unmount_all; detach_blocks; rm -rf "$ROOT"' EXIT
passed=0 failed=0 skipped=0
CASE='' CASEOK=1

fail() {
  echo "FAIL: ${CASE:+$CASE: }$*"
  if [ -n "$CASE" ]; then CASEOK=0; else failed=$((failed + 1)); fi
  return 0
}
pass() { [ -n "$CASE" ] || passed=$((passed + 1)); }
# check WHAT COMMAND...: passes when COMMAND succeeds.
check() { local what=$1; shift; if "$@"; then pass; else fail "$what"; fi; }
# skip WHAT WHY: a case or check that cannot run here.
skip() { echo "SKIP: $1: $2"; skipped=$((skipped + 1)); }

# chosen NAME: true when the case NAME is to run (ONLY matches it).
chosen() { [ -z "${ONLY:-}" ] || [[ $1 =~ $ONLY ]]; }

# begin NAME: starts a case in a new empty working directory, W; false,
# and nothing started, when ONLY leaves the case out.
begin() {
  chosen "$1" || return 1
  CASE=$1 CASEOK=1
  W=$(mktemp -d "$ROOT/case.XXXX")
  cd "$W" || exit 1
}
# skip_case WHY: ends the case begun as one that cannot run here.
skip_case() { skip "$CASE" "$1"; CASE=''; cd "$ROOT" || exit 1; }
end() {
  unmount_all
  if [ "$CASEOK" = 1 ]; then passed=$((passed + 1)); else failed=$((failed + 1)); fi
  CASE=''
  cd "$ROOT" || exit 1
}

# private_node NAME MAJOR MINOR: prints the path of a character device to
# use in a case. As root it is a node of its own in the case directory, so
# that a program at fault can only harm that node; otherwise the machine's
# /dev/NAME, which a user cannot remove.
private_node() {
  if [ -n "${BINLIST_WINDOWS:-}" ]; then
    echo ""  # a Windows program does not open a device node by its path
  elif [ "$(id -u)" = 0 ] && mknod "$1" c "$2" "$3" 2>/dev/null && : 2>/dev/null >>"$1"; then
    echo "$PWD/$1"
  elif [ "$(id -u)" = 0 ]; then
    # Device nodes cannot be used on this file system (nodev): a root run
    # must not point a program at the machine's node either.
    rm -f "$1"
    echo ""
  else
    echo "/dev/$1"
  fi
}

# small_fs DIR [SIZE]: mounts a file system of SIZE (64 KiB) at DIR in
# the case directory (root only); fails where it cannot.
small_fs() {
  [ "$(id -u)" = 0 ] && mkdir -p "$1" && mount -t tmpfs -o "size=${2:-64k}" binlist-test "$1" 2>/dev/null
}

# private_block FILE: attaches FILE to a loop device and sets BLOCK to
# the path of a block device node of its own for it in the case directory
# (root only); BLOCK is empty where that cannot be done. detach_blocks
# undoes it.
LOOPS=()
private_block() {
  local loop
  BLOCK=''
  [ "$(id -u)" = 0 ] && command -v losetup >/dev/null || return 0
  loop=$(losetup -f --show "$1" 2>/dev/null) || return 0
  LOOPS+=("$loop")
  if mknod "$1.blk" b "$((0x$(stat -c %t "$loop")))" "$((0x$(stat -c %T "$loop")))" 2>/dev/null &&
     head -c 1 "$1.blk" >/dev/null 2>&1; then
    # shellcheck disable=SC2034  # read by the table
    BLOCK=$PWD/$1.blk
  fi
}
detach_blocks() {
  local loop
  for loop in "${LOOPS[@]}"; do losetup -d "$loop" 2>/dev/null; done
  LOOPS=()
}

# snippet NAME: the code block that follows <!-- readme-test: NAME --> in
# the README or a document of docs/ (SRC/README.md, SRC/docs/*.md). A name
# stands once in all of them: one that stands twice, or nowhere, is said
# on stderr and prints nothing.
snippet() {
  local docs=("$SRC/README.md") doc count
  for doc in "$SRC"/docs/*.md; do [ -f "$doc" ] && docs+=("$doc"); done
  count=$(cat "${docs[@]}" 2>/dev/null | grep -cxF -- "<!-- readme-test: $1 -->")
  if [ "$count" != 1 ]; then
    echo "snippet $1: it stands $count times in README.md and docs/*.md" >&2
    return 1
  fi
  awk -v name="$1" -f "$SRC/scripts/snippet.awk" "${docs[@]}"
}

# isolate_from_user: no package of the user's (~/.cmake/packages,
# ~/.local) and none named in the environment is found by the CMake
# projects a table builds, only the install under test: HOME is a
# directory of the table's own, the user's home leaves PATH, and the
# variables that name packages or a toolchain are unset.
isolate_from_user() {
  local home=${HOME:-}
  export HOME=$ROOT/home
  mkdir -p "$HOME"
  if [ -n "$home" ] && [ "$home" != / ]; then
    PATH=$(printf '%s' "$PATH" | tr ':' '\n' | grep -v "^$home\(/\|\$\)" | paste -sd:)
  fi
  unset CMAKE_PREFIX_PATH binlist_DIR binlist_ROOT CMAKE_TOOLCHAIN_FILE
}

# await SECONDS WHAT COMMAND...: waits until COMMAND succeeds, a sign the
# program gives (its banner, its output, a length); fails with WHAT when
# SECONDS pass first.
await() {
  local bound=$1 what=$2 deadline
  shift 2
  deadline=$((SECONDS + bound))
  until "$@"; do
    if [ "$SECONDS" -ge "$deadline" ]; then fail "$what: not within $bound s"; return 1; fi
    sleep 0.01
  done
}
# ends PID SECONDS: waits for the process PID to end, at most SECONDS;
# kills it, and fails, after that.
ends() {
  timeout "$2" tail -s 0.01 --pid="$1" -f /dev/null && return 0
  fail "process $1 still running after $2 s"
  kill -KILL "$1" 2>/dev/null
}
# banner FILE: the console in FILE has the banner, the first line each
# program writes, before it opens any file (BANNER, which the table sets).
banner() { grep -qF "$BANNER" "$1" 2>/dev/null; }
# kept FILE: FILE still holds "keep", as the case wrote it.
kept() { [ "$(cat "$1")" = keep ] || fail "existing output $1 changed"; }
# notation PROGRAM: c for the programs that write a C array, db for
# those that write DB rows.
notation() { case $1 in *ARRAY) echo c ;; *DBLST) echo db ;; esac; }

# builds WHAT SOURCE BUILD CMAKE-ARGS...: configures and builds a project;
# on failure shows the end of the log (in ROOT/log).
builds() {
  local what=$1 source=$2 build=$3
  shift 3
  if timeout 600 cmake -S "$source" -B "$build" "$@" >"$ROOT/log" 2>&1 &&
     timeout 900 cmake --build "$build" >>"$ROOT/log" 2>&1; then pass
  else failed_log "$ROOT/log"; fail "$what"; fi
}
# failed_log LOG: what a failed nested build or test run shows: every line
# of a failed case or check, each table's counts, the lines of a
# compiler's or CMake's errors, and the last lines of LOG.
failed_log() {
  grep -E '^FAIL: |^[0-9]+ passed, [0-9]+ failed|\*\*\*(Failed|Timeout|Exception)|^CMake Error|error:|^ninja: build stopped' "$1" |
    head -80
  echo "--- the end of the log:"
  tail -20 "$1"
}

# outer_run WHAT: in a build that the install test makes as a
# distribution would, WHAT is left to the outer run, which made that
# build: the table stops here. Otherwise marks the run as the outer one.
outer_run() {
  if [ -n "${BINLIST_INSTALL_TEST_OUTER:-}" ]; then
    skip "$1" "run by the install test that made this build"
    finish; exit
  fi
  export BINLIST_INSTALL_TEST_OUTER=1
}

# copy_project SRC DEST: copies the project's own files from SRC into
# DEST, with their times: in a git checkout the files git knows (also new
# ones not yet added, not the ignored ones); elsewhere the whole tree. In
# either, no directory that holds a CMakeCache.txt, which is a build (a
# distribution's, obj-<triplet>, stands in the source and is not ignored).
copy_project() {
  local src=$1 dest=$2 top builds=()
  mkdir -p "$dest"
  while IFS= read -r -d '' top; do builds+=("${top#./}/"); done \
    < <(cd "$src" && find . -mindepth 2 -name CMakeCache.txt -printf '%h\0')
  top=$(git -c safe.directory='*' -C "$src" rev-parse --show-toplevel 2>/dev/null)
  if [ -n "$top" ] && [ "$(cd "$top" && pwd -P)" = "$(cd "$src" && pwd -P)" ]; then
    git -c safe.directory='*' -C "$src" ls-files -z --cached --others --exclude-standard |
      (cd "$src" && while IFS= read -r -d '' f; do
         in_build "$f" "${builds[@]}" && continue
         [ -e "$f" ] || [ -L "$f" ] && printf '%s\0' "$f"
       done) |
      tar -C "$src" --null --no-recursion -T - -cf - | tar -C "$dest" -xf -
  else
    local prune=() d
    for d in "${builds[@]}"; do prune+=(--exclude="./${d%/}"); done
    tar "${prune[@]}" -C "$src" -cf - . | tar -C "$dest" -xf -
  fi
}
# in_build FILE BUILD/...: FILE is inside one of the directories BUILD/.
in_build() {
  local f=$1 b
  shift
  for b in "$@"; do [[ $f == "$b"* ]] && return 0; done
  return 1
}

finish() {
  echo "$passed passed, $failed failed, $skipped skipped"
  [ "$failed" = 0 ]
}
