# Sourced by the shell test tables (e2e.sh, roundtrip.sh, install.sh): a
# scratch directory, cases and checks, the counts and the closing line.
#
# A check outside a case counts by itself; inside begin ... end, the case
# counts once, and fails if any of its checks did.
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

# begin NAME: starts a case in a new empty working directory, W.
begin() {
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
  awk -v mark="<!-- readme-test: $1 -->" '
    $0 == mark { found = 1; next }
    found == 1 && /^```/ { found = 2; next }
    found == 2 && /^```/ { exit }
    found == 2 { print }' "${docs[@]}"
}

finish() {
  echo "$passed passed, $failed failed, $skipped skipped"
  [ "$failed" = 0 ]
}
