#!/usr/bin/env bash
# The four programs run end to end: console lines, exit status and the
# state of the output file for every way a run can end.
# Usage: tests/e2e.sh DIR-OF-PROGRAMS
# BINLIST_WRAP, when set, is a command that runs each program, such as
# "valgrind -q --error-exitcode=99". BINLIST_SHIM, when set, is the fault
# shim (tests/support/fault_shim.cpp) for the cases that need a fault at
# an exact point; they are skipped without it, and under a wrapper.
# BINLIST_VERSION and BINLIST_DESCRIPTION are the project's (ctest sets them).
# BINLIST_E2E_ONLY, when set, is an extended regular expression: only the
# cases whose names it matches run (BINLIST_E2E_ONLY='^RAWARRAY FIFO').
# Each case is "if begin NAME; then ... end; fi": begin is false for a
# case left out.
set -u
BIN=$(cd "$1" && pwd)
# shellcheck disable=SC2034  # read by lib.sh
ONLY=${BINLIST_E2E_ONLY:-}
. "$(dirname "$0")/lib.sh"
# The cases give names outside ASCII: in the one locale for that which
# Debian always has, whatever the caller's (wine takes its code page from
# it).
export LC_ALL=C.UTF-8
read -r -a WRAP <<<"${BINLIST_WRAP:-}"
# A Windows build: programs end in .exe, console lines in CR LF, and the
# cases made of POSIX things (device nodes, FIFOs, /proc, broken pipes,
# file size limits) are left to the Linux build.
SUFFIX=${BINLIST_EXE:-}
WINDOWS=${BINLIST_WINDOWS:-}
CR=''; [ -n "$WINDOWS" ] && CR=$'\r'
SHIM=${BINLIST_SHIM:-}
# A build with the POSIX host units of macOS and the BSDs
# (BINLIST_POSIX_HOST): the cases of what only Linux's own calls see are
# left to the Linux units.
POSIX_HOST=${BINLIST_POSIX_HOST:-}
[ ${#WRAP[@]} = 0 ] || SHIM=''
NOSHIM="needs the fault shim, and no wrapper"
# The banner: the project's major and minor version and its description,
# as CMake gives them (tests/CMakeLists.txt).
: "${BINLIST_VERSION:?the project version, which ctest sets}" "${BINLIST_DESCRIPTION:?the project description, which ctest sets}"
BANNER="binlist ${BINLIST_VERSION%.*} - $BINLIST_DESCRIPTION"
# The command that starts the program under the fault shim, set by a case.
SHIMMED=() RUNAS=()
shimmed() {
  SHIMMED=(env LD_PRELOAD="$SHIM" "$@"
           ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0")
}

# console LINE: what a run writes, the banner and LINE ("-": the banner
# alone).
console() {
  if [ "$1" = - ]; then printf '%s\n' "$BANNER$CR"; else printf '%s\n%s\n' "$BANNER$CR" "$1$CR"; fi
}

# ENDED FILE COMMAND...: runs COMMAND and writes into FILE how it ended,
# as the kernel tells it: its exit status, 128 + the number of the signal
# that ended it, or "exit N" for an exit status N of 128 or more, which a
# shell would take for a signal.
ENDED='my $file = shift; my $pid = fork; defined $pid or die "fork: $!";
if ($pid == 0) { exec { $ARGV[0] } @ARGV; exit 127 }
waitpid($pid, 0) == $pid or die "waitpid: $!"; my $s = $?;
open(my $f, ">", $file) or die "$file: $!";
print $f ($s & 127) ? 128 + ($s & 127) : ($s >> 8) >= 128 ? "exit " . ($s >> 8) : $s >> 8;
close($f) or die "$file: $!";'

# launch PROGRAM ARGS...: runs it within LIMIT (120) seconds, its console
# in ROOT/stdout; GOT is how it ended (ENDED): a run ended by a signal
# gives 128 + its number only when that signal ended the process. It
# writes nothing on the error stream. RUNAS, when set, is the command
# that runs it as another user, around the wrapper.
launch() {
  local prog=$1; shift
  rm -f "$ROOT/ended"
  # In a subshell of its own, which reports a run ended by a signal on an
  # error stream that is not this script's.
  (timeout "${LIMIT:-120}" perl -e "$ENDED" "$ROOT/ended" "${RUNAS[@]}" "${WRAP[@]}" "${SHIMMED[@]}" "$BIN/$prog$SUFFIX" "$@" >"$ROOT/stdout" 2>"$ROOT/stderr" </dev/null
   exit $?) 2>/dev/null
  GOT=$?
  [ -s "$ROOT/ended" ] && GOT=$(cat "$ROOT/ended")
  [ -s "$ROOT/stderr" ] && fail "$prog wrote to the error stream: $(cat "$ROOT/stderr")"
  return 0
}
# run RC LINE PROGRAM ARGS...: launches it; it writes the banner and LINE
# and exits with RC.
run() {
  local rc=$1 line=$2 prog=$3; shift 3
  launch "$prog" "$@"
  [ "$GOT" = "$rc" ] || fail "$prog exit status $GOT, want $rc"
  console "$line" | cmp -s - "$ROOT/stdout" ||
    fail "$prog console: $(cat -A "$ROOT/stdout" | tr '\n' '|')"
  return 0
}

# unprivileged PROGRAM: makes the case directory reachable by a user who
# is not root, with copies of PROGRAM and of the shim in it, and sets
# NOBODY to the command that runs a program as that user. False where
# that cannot be done: not root, no setpriv, a directory above closed.
unprivileged() {
  [ "$(id -u)" = 0 ] && command -v setpriv >/dev/null || return 1
  NOBODY=(setpriv --reuid=65534 --regid=65534 --clear-groups)
  chmod o+x "$ROOT" && chmod 755 "$W" || return 1
  cp "$BIN/$1$SUFFIX" "$W/$1$SUFFIX"
  [ -z "$SHIM" ] || cp "$SHIM" "$W/shim.so"
  "${NOBODY[@]}" test -x "$W/$1$SUFFIX"
}

# A check run in a subshell of its own (for a limit, or variables for one
# run) ends the subshell with pass_on; passed_on, after it, keeps a
# failure there for the case.
pass_on() { echo "$CASEOK" >"$ROOT/ok"; }
passed_on() { [ "$(cat "$ROOT/ok")" = 1 ] || CASEOK=0; }

gone() { ! [ -e "$1" ] && ! [ -L "$1" ]; }
# absent FILE: FILE is not there. Under wine, a file to be deleted on
# close goes when wineserver closes the handles of the process, a moment
# after the process itself has ended.
absent() {
  if [ -n "$WINDOWS" ]; then await 10 "$1 exists" gone "$1"; else gone "$1" || fail "$1 exists"; fi
  return 0
}
same() { cmp -s "$1" "$2" || fail "$1 differs from $2"; }
size() { [ "$(stat -c %s "$1" 2>/dev/null)" = "$2" ] || fail "$1 is not $2 bytes"; }
nothing_else() { [ "$(ls -A | wc -l)" = "$1" ] || fail "files left: $(ls -A | tr '\n' ' ')"; }

# counting N: the bytes 0x00, 0x01, ..., 0xFF, 0x00, ... of length N (up to 1 MiB).
printf "$(printf '\\x%02x' $(seq 0 255))" >"$ROOT/counting"
for _ in 1 2 3 4 5 6 7 8 9 10 11 12; do cat "$ROOT/counting" "$ROOT/counting" >"$ROOT/twice"; mv "$ROOT/twice" "$ROOT/counting"; done
counting() { head -c "$1" "$ROOT/counting"; }
word() { printf "\\x$(printf %02x $(($1 & 255)))\\x$(printf %02x $(($1 >> 8)))"; }
# mz SIG RELOCS PARAS WORD18 TOTAL: an executable laid out for the tests.
mz() {
  { printf '%s' "$1"; word 0; word 1; word "$2"; word "$3"; word 0; word 0xFFFF
    word 0; word 0x100; word "$4"; counting "$5"; } | head -c "$5"
}

DATA=(RAWARRAY RAWDBLST)
EXE=(IMGARRAY IMGDBLST)
declare -A USAGE=(
  [RAWARRAY]="USES: RAWARRAY sourcefile destfile" [RAWDBLST]="USES: RAWDBLST sourcefile destfile"
  [IMGARRAY]="USES: IMGARRAY exefile destfile" [IMGDBLST]="USES: IMGDBLST exefile destfile")
declare -A WORD=([RAWARRAY]=sourcefile [RAWDBLST]=sourcefile [IMGARRAY]=exefile [IMGDBLST]=exefile)
declare -A SIZEMSG=([RAWARRAY]="Sourcefile has illegal size." [RAWDBLST]="Sourcefile has illegal size."
  [IMGARRAY]="Exefile has illegal size." [IMGDBLST]="Exefile has illegal size.")
# A good input of each program: 14 listed bytes, 0x00 to 0x0D.
good() { case $1 in RAW*) counting 14 >"$2" ;; *) { mz MZ 0 2 0 32; counting 14; } >"$2" ;; esac; }
# posix_case: true when the case begun can run here; on Windows it is
# skipped, and left to the Linux build.
posix_case() {
  [ -z "$WINDOWS" ] && return 0
  skip_case "a POSIX case, run by the Linux build"
  return 1
}
# linux_case WHAT: as posix_case, and with the POSIX host units skipped
# too, as they do without WHAT, which only Linux's own calls give.
linux_case() {
  posix_case || return 1
  [ -z "$POSIX_HOST" ] && return 0
  skip_case "the POSIX host units do without $1"
  return 1
}

# big PROGRAM FILE: an input of each program whose listing spans several
# blocks and several times 64 KiB.
big() { case $1 in RAW*) counting 600000 >"$2" ;; *) mz MZ 0 2 0 600032 >"$2" ;; esac; }
# listing14 PROGRAM: what it writes for those 14 bytes.
listing14() {
  local row1="000h, 001h, 002h, 003h, 004h, 005h, 006h, 007h, 008h, 009h, 00Ah, 00Bh"
  case $(notation "$1")$1 in
    c*) printf 'unsigned char xxxxxx[14] =\r\n{\r\n%s,\r\n%s\r\n};\r\n' \
              "   0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B" \
              "   0x0C, 0x0D" ;;
    dbRAWDBLST) printf 'DB %s\r\nDB 00Ch, 00Dh\r\n\r\n' "$row1" ;;
    dbIMGDBLST) printf 'DB %s\r\nDB 00Ch, 00Dh\r\n' "$row1" ;;
  esac
}

for P in "${DATA[@]}" "${EXE[@]}"; do
  W_=${WORD[$P]}

  for args in "" "a" "a b c" "-h" "/?" "a b c d"; do
    if begin "$P usage with '$args'"; then
    # shellcheck disable=SC2086
    run 2 "${USAGE[$P]}" "$P" $args
    nothing_else 0
    end
    fi
  done

  if begin "$P missing input"; then
  echo keep >out
  run 1 "Error while opening $W_ <no such.bin>." "$P" "no such.bin" out
  kept out
  run 1 "Error while opening $W_ <no such.bin>." "$P" "no such.bin" new.out
  absent new.out
  end
  fi

  if begin "$P directory as input"; then
  mkdir d
  run 1 "Error while opening $W_ <d>." "$P" d out
  absent out
  end
  fi

  if begin "$P unreadable input"; then
  good "$P" in; chmod 000 in
  if [ ! -r in ]; then
    run 1 "Error while opening $W_ <in>." "$P" in out; absent out; end
  elif [ -z "$WINDOWS" ] && unprivileged "$P"; then
    (BIN=$W RUNAS=("${NOBODY[@]}")
     run 1 "Error while opening $W_ <in>." "$P" in out
     pass_on)
    passed_on
    absent out
    end
  else skip_case "this user reads any file, and cannot act as one who does not"; fi
  fi

  for n in 0 $([ "${P#IMG}" != "$P" ] && echo 1 20); do
    if begin "$P $n-byte input"; then
    head -c "$n" /dev/zero >in; echo keep >out
    run 1 "${SIZEMSG[$P]}" "$P" in out
    kept out
    end
    fi
  done

  if begin "$P input over 2 GiB"; then
  truncate -s 2147483648 in
  run 1 "${SIZEMSG[$P]}" "$P" in out
  absent out
  # 4 GiB and 14 bytes: a size cut to 32 bits would read as 14.
  truncate -s $((4 * 1024 * 1024 * 1024 + 14)) big
  run 1 "${SIZEMSG[$P]}" "$P" big out
  absent out
  end
  fi

  if begin "$P names outside Latin-1"; then
  good "$P" "файл-文件-😀.bin"
  run 0 "Ready!!!" "$P" "файл-文件-😀.bin" "列表-λ.out"
  listing14 "$P" | cmp -s - "列表-λ.out" || fail "not the listing of the 14 bytes"
  run 1 "Error while opening $W_ <нет-文件.bin>." "$P" "нет-文件.bin" out
  end
  fi

  if begin "$P output cannot be created"; then
  good "$P" in
  run 1 "Error while opening or creating destfile <no/dir/out>." "$P" in no/dir/out
  mkdir outdir
  run 1 "Error while opening or creating destfile <outdir>." "$P" in outdir
  end
  fi

  if begin "$P same file as input"; then
  good "$P" in; cp in orig; ln in hard; ln -s in soft; mkdir sub
  spellings=(in ./in hard soft sub/../in "$W/in")
  # Windows spells the same file in more ways: backslashes, another case, a
  # trailing dot, a drive, the \\?\ prefix.
  [ -n "$WINDOWS" ] && spellings+=('.\in' 'sub\..\in' IN 'in.' "Z:${W//\//\\}\\in" "\\\\?\\Z:${W//\//\\}\\in")
  for out in "${spellings[@]}"; do
    run 1 "Error: Destfile <$out> is the same file as $W_ <in>." "$P" in "$out"
  done
  same in orig
  end
  fi

  # A device as the output: a full one gives the write error, a null one
  # the listing; neither is removed.
  for device in "full 7 1 Error while writing destfile <%s>." "null 3 0 Ready!!!"; do
    read -r name minor rc line <<<"$device"
    if begin "$P $name device as output"; then
    good "$P" in
    node=$(private_node "$name" 1 "$minor")
    if [ -z "$node" ]; then skip_case "no device nodes here"
    else
      run "$rc" "${line//%s/$node}" "$P" in "$node"
      [ -c "$node" ] || fail "$node is gone"
      end
    fi
    fi
  done

  if begin "$P file size limit"; then
  if posix_case; then
    big "$P" in; echo keep >out
    (ulimit -f 64; run 1 "Error while writing destfile <out>." "$P" in out; pass_on)
    passed_on
    absent out
    end
  fi
  fi

  if begin "$P broken standard output"; then
  if posix_case; then
    big "$P" in
    # A pipe whose reader has gone before the program starts.
    mkfifo pipe
    (exec 4<pipe) &
    exec 5>pipe
    wait $!
    (ulimit -f 64; timeout 120 "${WRAP[@]}" "$BIN/$P$SUFFIX" in out >&5 2>"$ROOT/stderr" </dev/null
     echo $? >"$ROOT/rc")
    exec 5>&-
    [ "$(cat "$ROOT/rc")" = 1 ] || fail "exit status $(cat "$ROOT/rc"), want 1"
    [ -s "$ROOT/stderr" ] && fail "wrote to the error stream: $(cat "$ROOT/stderr")"
    absent out
    end
  fi
  fi

  if begin "$P symbolic link to an output on a full file system"; then
  if small_fs small; then
    big "$P" in; ln -s small/listing out
    run 1 "Error while writing destfile <out>." "$P" in out
    [ -L out ] || fail "the link is gone"
    absent small/listing
    end
  else skip_case "cannot mount a small file system here"; fi
  fi

  if begin "$P listing too large for its file system"; then
  if small_fs small; then
    big "$P" in
    run 1 "Error while writing destfile <small/out>." "$P" in small/out
    absent small/out
    end
  else skip_case "cannot mount a small file system here"; fi
  fi

  if begin "$P file system that cannot reserve space"; then
  if [ -n "$SHIM" ]; then
    big "$P" in; "${WRAP[@]}" "$BIN/$P$SUFFIX" in whole >/dev/null
    shimmed BINLIST_SHIM_NO_FALLOCATE=1
    run 0 "Ready!!!" "$P" in out
    SHIMMED=()
    same out whole
    end
  else skip_case "$NOSHIM"; fi
  fi

  if begin "$P symbolic link to an output, and a failed read"; then
  if [ -n "$SHIM" ]; then
    big "$P" in; mkdir t; ln -s t/listing out
    shimmed BINLIST_SHIM_READ_FAILS=3
    run 1 "Error while reading $W_ <in>." "$P" in out
    SHIMMED=()
    [ -L out ] || fail "the link is gone"
    absent t/listing
    end
  else skip_case "$NOSHIM"; fi
  fi

  if begin "$P output is standard output"; then
  if posix_case; then
    good "$P" in; ln -s /proc/self/fd/1 so
    timeout 120 "${WRAP[@]}" "$BIN/$P$SUFFIX" in so >cap 2>"$ROOT/stderr" </dev/null
    [ $? = 1 ] || fail "so: not refused"
    console "Error: Destfile <so> is the same file as standard output." | cmp -s - cap ||
      fail "so: console $(cat -A cap)"
    echo keep >out
    timeout 120 "${WRAP[@]}" "$BIN/$P$SUFFIX" in out >>out 2>>"$ROOT/stderr" </dev/null
    [ $? = 1 ] || fail "out: not refused"
    { echo keep; console "Error: Destfile <out> is the same file as standard output."; } |
      cmp -s - out || fail "out changed: $(cat -A out)"
    timeout 120 "${WRAP[@]}" "$BIN/$P$SUFFIX" in so 2>>"$ROOT/stderr" </dev/null | cat >piped
    [ "${PIPESTATUS[0]}" = 1 ] || fail "a pipe: not refused"
    console "Error: Destfile <so> is the same file as standard output." | cmp -s - piped ||
      fail "a pipe: console $(cat -A piped)"
    [ -s "$ROOT/stderr" ] && fail "wrote to the error stream: $(cat "$ROOT/stderr")"
    null=$(private_node null 1 3)
    if [ -n "$null" ]; then
      timeout 120 "${WRAP[@]}" "$BIN/$P$SUFFIX" in "$null" >"$null" </dev/null
      [ $? = 0 ] || fail "a device shared with standard output refused"
    fi
    end
  fi
  fi

  if begin "$P FIFO as output"; then
  if posix_case; then
    big "$P" in; "${WRAP[@]}" "$BIN/$P$SUFFIX" in whole >/dev/null; mkfifo fifo
    timeout 60 cat fifo >got &
    run 0 "Ready!!!" "$P" in fifo
    wait $!
    same got whole
    timeout 60 head -c 100 fifo >/dev/null &
    run 1 "Error while writing destfile <fifo>." "$P" in fifo
    wait $!
    [ -p fifo ] || fail "the FIFO is gone"
    end
  fi
  fi

  # Each signal at the second write; again with a second signal as the
  # program discards its output, which must not change how it ends; and
  # right after the open that creates the output.
  for sig in INT:130:HUP TERM:143:INT HUP:129:TERM; do
    IFS=: read -r name rc again <<<"$sig"
    if begin "$P interrupted by SIG$name"; then
    if [ -n "$SHIM" ]; then
      big "$P" in; cp in orig
      for when in "2" "2 $again" "create"; do
        read -r at second <<<"$when"
        echo keep >out
        shimmed BINLIST_SHIM_SIGNAL="$name:$at" BINLIST_SHIM_SIGNAL_AGAIN="${second:-}"
        run "$rc" - "$P" in out
        SHIMMED=()
        absent out
      done
      same in orig
      end
    else skip_case "$NOSHIM"; fi
    fi
  done

  if begin "$P FIFO output interrupted while it waits for its reader"; then
  if posix_case; then
    good "$P" in; mkfifo fifo
    # Emptied here, so that no banner of an earlier run is taken for this
    # one's.
    : >"$ROOT/stdout"
    "${WRAP[@]}" "$BIN/$P$SUFFIX" in fifo >"$ROOT/stdout" 2>"$ROOT/stderr" </dev/null &
    pid=$!
    # Once the program has written its banner, which it does before it
    # opens anything, and, where the kernel tells (wchan), once it waits
    # in the open for a reader.
    await 60 "no banner on the console" banner "$ROOT/stdout" &&
      if [ "$(cat "/proc/$$/wchan" 2>/dev/null)" != 0 ] && [ -r "/proc/$$/wchan" ]; then
        await 60 "not waiting for a reader" grep -qx wait_for_partner "/proc/$pid/wchan"
      fi
    kill -TERM "$pid"
    ends "$pid" 30
    wait "$pid"
    [ $? = 143 ] || fail "not ended by SIGTERM"
    console - | cmp -s - "$ROOT/stdout" || fail "console: $(cat -A "$ROOT/stdout")"
    [ -p fifo ] || fail "the FIFO is gone"
    end
  fi
  fi

  if begin "$P FIFO as input, with no writer"; then
  if posix_case; then
    mkfifo fin
    LIMIT=20 run 1 "${SIZEMSG[$P]}" "$P" fin out
    absent out
    end
  fi
  fi

  if begin "$P block device as input"; then
  if linux_case "a block device's size"; then
    case $P in RAW*) counting 12288 >img ;; *) mz MZ 0 2 0 12288 >img ;; esac
    private_block img
    if [ -n "$BLOCK" ]; then
      "${WRAP[@]}" "$BIN/$P$SUFFIX" img whole >/dev/null
      run 0 "Ready!!!" "$P" "$BLOCK" out
      same out whole
      # Another node of the same device is the same file.
      cp img orig
      read -r major minor < <(stat -c '%t %T' "$BLOCK")
      mknod other.blk b "$((0x$major))" "$((0x$minor))"
      run 1 "Error: Destfile <other.blk> is the same file as $W_ <$BLOCK>." "$P" "$BLOCK" other.blk
      same img orig
      detach_blocks
      end
    else skip_case "no loop device here"; fi
  fi
  fi

  # Few descriptors left: whichever open fails, an existing output is
  # either kept as it was or holds the listing, never cut by a run that
  # then says it could not open it.
  if begin "$P output with few file descriptors"; then
  if posix_case && [ ${#WRAP[@]} = 0 ]; then
    good "$P" in
    for n in 4 5 6 7 8 9 10 12 16; do
      echo precious >out
      # With no descriptor but the three standard ones left open, as the
      # table may itself have inherited some.
      (for fd in /proc/self/fd/*; do fd=${fd##*/}; [ "$fd" -gt 2 ] && eval "exec $fd>&-"; done 2>/dev/null
       exec >"$ROOT/stdout" 2>&1 </dev/null; ulimit -n "$n"; exec "$BIN/$P$SUFFIX" in out)
      case $(tail -1 "$ROOT/stdout") in
        "Ready!!!") listing14 "$P" | cmp -s - out || fail "$n descriptors: Ready!!! and no listing" ;;
        "Error while opening $W_ <in>."|"Error while opening or creating destfile <out>.")
          [ "$(cat out)" = precious ] || fail "$n descriptors: $(tail -1 "$ROOT/stdout"), and out changed" ;;
        *) fail "$n descriptors: $(cat "$ROOT/stdout")" ;;
      esac
    done
    end
  fi
  fi

  # The output's full path is longer than PATH_MAX; its name from the
  # working directory is short.
  if begin "$P output past PATH_MAX, from a deep directory"; then
  if posix_case; then
    big "$P" in
    long=$(printf 'd%.0s' $(seq 200))
    for _ in $(seq 22); do mkdir "$long" && cd "$long" || break; done
    [ "$(pwd | wc -c)" -gt 4096 ] || fail "not deeper than PATH_MAX"
    (ulimit -f 64; run 1 "Error while writing destfile <out.c>." "$P" "$W/in" out.c
     pass_on)
    passed_on
    absent out.c
    if [ -n "$SHIM" ]; then
      shimmed BINLIST_SHIM_SIGNAL=TERM:2
      run 143 - "$P" "$W/in" out.c
      SHIMMED=()
      absent out.c
    fi
    cd "$W" || exit 1
    end
  fi
  fi

  # A user who may write the output but not remove it from its directory:
  # a failed or interrupted run leaves it empty, never half-written.
  if begin "$P output that may be written but not removed"; then
  if posix_case; then
    big "$P" in; chmod 644 in; mkdir ro
    if unprivileged "$P"; then
      for how in limit signal; do
        [ "$how" = signal ] && [ -z "$SHIM" ] && continue
        echo "an older listing" >ro/o.c; chown 65534:65534 ro/o.c
        case $how in
          limit) (ulimit -f 64; BIN=$W RUNAS=("${NOBODY[@]}")
                  run 1 "Error while writing destfile <ro/o.c>." "$P" in ro/o.c
                  pass_on)
                 passed_on ;;
          signal) (BIN=$W RUNAS=("${NOBODY[@]}") SHIMMED=(env LD_PRELOAD="$W/shim.so" BINLIST_SHIM_SIGNAL=TERM:2
                                     ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0")
                   run 143 - "$P" in ro/o.c
                   pass_on)
                  passed_on ;;
        esac
        size ro/o.c 0
      done
      end
    else skip_case "cannot act as a user who is not root"; fi
  fi
  fi

  # What reaches the kernel: one write per block, the blocks of one size
  # from 512 KiB to 1 MiB but for a shorter last one, the opening and
  # closing texts joined to the first and the last; a small listing is
  # one write.
  if begin "$P one write per block"; then
  if [ -z "$WINDOWS" ] && [ ${#WRAP[@]} = 0 ] && command -v strace >/dev/null &&
     strace -o /dev/null true 2>/dev/null; then
    for input in big good; do
      "$input" "$P" in
      # LeakSanitizer cannot run under ptrace: left out in a sanitizer build.
      ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" \
        strace -qq -e trace=write -e signal=none -o trace "$BIN/$P$SUFFIX" in out >/dev/null 2>&1
      sizes=$(grep -v '^write([12],' trace | sed -n 's/.* = \([0-9]*\)$/\1/p')
      total=$(stat -c %s out)
      shown="$input: $(uniq -c <<<"$sizes" | tr '\n' ' ')"
      block=$(head -n 1 <<<"$sizes")
      if [ "$(wc -l <<<"$sizes")" = 1 ]; then
        [ "$input" = good ] || fail "one write: $shown"
      else
        [ "$block" -ge 524288 ] && [ "$block" -le 1048576 ] || fail "blocks: $shown"
        [ "$(sed '$d' <<<"$sizes" | sort -u)" = "$block" ] || fail "not one write per block: $shown"
      fi
      [ "$(tail -n 1 <<<"$sizes")" -le "$block" ] || fail "last write: $shown"
      [ "$(awk '{ s += $1 } END { print s }' <<<"$sizes")" = "$total" ] || fail "the writes do not add up to the file: $shown"
    done
    end
  else skip_case "needs strace, on Linux, with no wrapper"; fi
  fi

  if begin "$P good run replaces output, names as given"; then
  good "$P" "-h"; good "$P" "my file ä.bin"
  printf 'old contents that are longer than any listing of fourteen bytes%.0s' $(seq 1 9) >"-o"
  run 0 "Ready!!!" "$P" "-h" "-o"
  cp -- -o first
  run 0 "Ready!!!" "$P" "my file ä.bin" "out put"
  same first "out put"
  listing14 "$P" | cmp -s - first || fail "not the listing of the 14 bytes"
  case $(notation "$P")$P in c*) size first 126 ;; dbRAWDBLST) size first 92 ;; dbIMGDBLST) size first 90 ;; esac
  end
  fi

done

# Two signals back to back from outside, as make or a CI runner sends
# them, at random moments of a listing on a file system in memory; the
# run is the same in all four programs. Bounded in rounds and time; the
# first incomplete output left behind fails the case.
if begin "RAWARRAY two signals back to back, at random moments"; then
if posix_case && [ ${#WRAP[@]} = 0 ] && small_fs fs 256m; then
  head -c 20000000 /dev/zero >fs/in
  # A signal that comes once the output is closed ends the process with
  # the whole listing in place: that one may stay.
  "$BIN/RAWARRAY$SUFFIX" fs/in fs/whole >/dev/null
  whole=$(md5sum <fs/whole)
  rm fs/whole
  pairs=(TERM:TERM INT:INT HUP:HUP INT:TERM HUP:TERM)
  declare -A NUMBER=([HUP]=1 [INT]=2 [TERM]=15)
  rounds=0 interrupted=0 deadline=$((SECONDS + 60))
  while [ "$rounds" -lt 300 ] && [ "$SECONDS" -lt "$deadline" ]; do
    IFS=: read -r first second <<<"${pairs[rounds % ${#pairs[@]}]}"
    rounds=$((rounds + 1))
    rm -f fs/out
    : >"$ROOT/stdout"  # no banner of the round before
    # A job of a script starts with SIGINT ignored: the program would keep
    # it so.
    env --default-signal=INT "$BIN/RAWARRAY$SUFFIX" fs/in fs/out >"$ROOT/stdout" 2>&1 </dev/null &
    pid=$!
    # Once the program runs (its banner: env has let SIGINT through), at
    # a random moment of the listing's tenth of a second.
    await 60 "round $rounds: no banner on the console" banner "$ROOT/stdout" ||
      { kill -KILL "$pid"; wait "$pid"; break; }
    sleep "0.0$((RANDOM % 9))"
    kill -"$first" "$pid" 2>/dev/null; kill -"$second" "$pid" 2>/dev/null
    ends "$pid" 30
    wait "$pid"
    got=$?
    [ "$got" = 0 ] && continue  # done before the first signal
    interrupted=$((interrupted + 1))
    [ "$got" = $((128 + NUMBER[$first])) ] || { fail "round $rounds, SIG$first then SIG$second: exit status $got"; break; }
    if [ -e fs/out ] && [ "$(md5sum <fs/out)" != "$whole" ]; then
      fail "round $rounds, SIG$first then SIG$second: output left, $(stat -c %s fs/out) bytes"
      break
    fi
  done
  echo "  $interrupted of $rounds rounds interrupted"
  [ "$interrupted" -ge 10 ] || fail "only $interrupted rounds were interrupted"
  end
elif [ -z "$WINDOWS" ]; then skip_case "needs a file system in memory (root), and no wrapper"; fi
fi

# Ctrl+C on Windows: under wine, SIGINT to the process is the console's
# Ctrl+C.
if begin "RAWARRAY interrupted by Ctrl+C on Windows"; then
if [ -n "$WINDOWS" ]; then
  truncate -s 200000000 in
  "${WRAP[@]}" "$BIN/RAWARRAY$SUFFIX" in out >"$ROOT/stdout" 2>"$ROOT/stderr" </dev/null &
  pid=$!
  # Once the output holds part of the listing.
  await 60 "no listing begun in out" test -s out
  kill -INT "$pid"
  ends "$pid" 60
  wait "$pid"
  got=$?
  # STATUS_CONTROL_C_EXIT, of which the exit status holds the low byte.
  [ "$got" = $((0xC000013A & 255)) ] || fail "exit status $got, want $((0xC000013A & 255))"
  console - | cmp -s - "$ROOT/stdout" || fail "console: $(cat -A "$ROOT/stdout")"
  absent out
  end
fi
fi

# Windows: a name outside ASCII reads on a console as it was typed; a name
# that is not valid UTF-16 names its own file or none, never another; the
# file standard output writes to is refused as the output; each program
# carries its manifest and version information.
if [ -n "$WINDOWS" ]; then
  if begin "RAWARRAY names outside ASCII on a console"; then
  if command -v script >/dev/null; then
    good RAWARRAY "in-文件.bin"
    SHELL=/bin/bash LANG=C.UTF-8 timeout 120 script -qfec \
      "$(printf '%q ' "${WRAP[@]}" "$BIN/RAWARRAY$SUFFIX" "in-文件.bin" 'nodir\é-λ-文件.c')" /dev/null \
      </dev/null >typed
    sed 's/\x1b\[[?0-9;]*[a-zA-Z]//g' typed | tr -d '\r' |
      grep -qxF 'Error while opening or creating destfile <nodir\é-λ-文件.c>.' ||
      fail "on the console: $(cat -A typed)"
    end
  else skip_case "no script(1) to give the program a terminal"; fi
  fi

  if begin "RAWARRAY output name that is not valid UTF-16"; then
  good RAWARRAY in
  timeout 120 "${WRAP[@]}" "$BINLIST_WSPAWN" run "$BIN/RAWARRAY$SUFFIX" in 'out{DC00}.c' \
    >"$ROOT/stdout" 2>"$ROOT/stderr" </dev/null
  got=$?
  "${WRAP[@]}" "$BINLIST_WSPAWN" exists 'out{FFFD}.c' && fail "another name was made: out, U+FFFD, .c"
  case $got in
    0) "${WRAP[@]}" "$BINLIST_WSPAWN" exists 'out{DC00}.c' || fail "Ready!!!, and no file of that name" ;;
    1) nothing_else 1 ;;
    *) fail "exit status $got" ;;
  esac
  end
  fi

  if begin "RAWARRAY output is the file standard output writes to"; then
  good RAWARRAY in; echo keep >out
  timeout 120 "${WRAP[@]}" "$BIN/RAWARRAY$SUFFIX" in out >>out 2>"$ROOT/stderr" </dev/null
  [ $? = 1 ] || fail "not refused"
  { echo keep; console "Error: Destfile <out> is the same file as standard output."; } |
    cmp -s - out || fail "out changed: $(cat -A out)"
  end
  fi

  if begin "Windows programs carry a manifest and version information"; then
  for P in "${DATA[@]}" "${EXE[@]}"; do
    strings "$BIN/$P$SUFFIX" | grep -q '<ws2:longPathAware>true</ws2:longPathAware>' ||
      fail "$P: no longPathAware manifest"
    strings "$BIN/$P$SUFFIX" | grep -q '{35138b9a-5d96-4fbd-8e2d-a2440225f93a}' ||
      fail "$P: Windows 7 not declared"
    strings -el "$BIN/$P$SUFFIX" | grep -qx "$P.exe" || fail "$P: no version information"
  done
  end
  fi
fi

for P in "${DATA[@]}"; do
  if begin "$P 1-byte input"; then
  printf 'A' >in
  run 0 "Ready!!!" "$P" in out
  case $P in RAWARRAY) size out 43 ;; RAWDBLST) size out 11 ;; esac
  end
  fi
done

for P in "${EXE[@]}"; do
  if begin "$P 21-byte file"; then
  mz MZ 0 1 0 21 >in
  run 0 "Ready!!!" "$P" in out
  case $P in IMGARRAY) size out 67 ;; IMGDBLST) size out 33 ;; esac
  end
  fi

  for sig in ZM MM; do
    if begin "$P signature $sig"; then
    mz "$sig" 0 2 0 100 >in; echo keep >out
    run 1 "Illegal EXE-identification in exefile <in>." "$P" in out
    kept out
    end
    fi
  done

  if begin "$P more than one segment"; then
  mz MZ 1 2 7 100 >in; echo keep >out
  run 1 "Error: Exefile <in> includes more than one segment." "$P" in out
  kept out
  mz MZ 1 2 0 100 >in
  run 0 "Ready!!!" "$P" in out
  mz MZ 0 2 7 100 >in
  run 0 "Ready!!!" "$P" in out
  end
  fi

  if begin "$P header longer than the file"; then
  mz MZ 0 64 0 1000 >in; echo keep >out
  run 1 "Error: Exefile <in> is shorter than its header." "$P" in out
  kept out
  run 1 "Error: Exefile <in> is shorter than its header." "$P" in new
  absent new
  end
  fi

  if begin "$P empty image"; then
  mz MZ 0 4 0 64 >in
  run 0 "Ready!!!" "$P" in out
  case $P in
    IMGARRAY) printf 'unsigned char xxxxxx[0] =\r\n{\r\n};\r\n' | cmp -s - out || fail "not the empty array" ;;
    IMGDBLST) size out 0 ;;
  esac
  end
  fi
done

if begin "IMGDBLST 32-byte header in a 1000-byte file"; then
mz MZ 0 2 0 1000 >in
run 0 "Ready!!!" IMGDBLST in out
[ "$(grep -c '^DB ' out)" = 81 ] || fail "not 81 rows"
size out $((6 * 968 + 3 * 81))
[ "$(tail -c 2 out | od -An -c | tr -d ' ')" = '\r\n' ] || fail "does not end with one CR LF"
end
fi

if begin "IMGARRAY header under 20 bytes lists the header bytes after it"; then
mz MZ 0 1 0 40 >in
run 0 "Ready!!!" IMGARRAY in out
head -c 40 in | tail -c 24 >image
"${WRAP[@]}" "$BIN/RAWARRAY$SUFFIX" image raw >/dev/null
sed 's/\[24\]/[24]/' raw | cmp -s - out || fail "image not listed from byte 16"
end
fi

# The output is told apart from the input on the two opened files and cut
# only then; a step that fails before that leaves an existing output as it
# was; every signal that would end a run discards what it began. The run
# is the same in all four programs.

# attempt PROGRAM ARGS...: launches it, for a case that allows
# more than one ending: GOT is its exit status, LINE its second console
# line.
attempt() {
  launch "$@"
  LINE=$(sed -n 2p "$ROOT/stdout" | tr -d '\r')
  [ "$(head -1 "$ROOT/stdout" | tr -d '\r')" = "$BANNER" ] || fail "$1: console $(cat -A "$ROOT/stdout")"
  return 0
}

# race_output RUNS SECONDS OPEN_LINE: runs RAWARRAY in out at most RUNS
# times within SECONDS while the racer ($racer) swaps the output's name
# between the input and no file, then stops the racer. Each run ends with
# Ready!!!, the same-file message or the open message; the same-file
# message counts as the link found, and so does OPEN_LINE (a status and
# line as "1:..."), where the host refuses a raced open that way. The
# input never changes, and at least one run finds the link.
race_output() {
  local max=$1 deadline=$((SECONDS + $2)) open_line=$3 runs=0 refused=0
  while [ "$runs" -lt "$max" ] && [ "$SECONDS" -lt "$deadline" ] && kill -0 "$racer" 2>/dev/null; do
    runs=$((runs + 1))
    attempt RAWARRAY in out
    case $GOT:$LINE in
      "0:Ready!!!") ;;
      "1:Error: Destfile <out> is the same file as sourcefile <in>.") refused=$((refused + 1)) ;;
      "1:Error while opening or creating destfile <out>.")
        [ "$GOT:$LINE" != "$open_line" ] || refused=$((refused + 1)) ;;
      *) fail "run $runs: exit status $GOT, $LINE" ;;
    esac
    cmp -s in orig || fail "run $runs: the input changed, $(stat -c %s in) bytes"
    [ "$CASEOK" = 1 ] || break
    rm -f out
  done
  kill "$racer" 2>/dev/null; wait "$racer"
  echo "  $refused of $runs runs found the output to be the input"
  [ "$refused" -ge 1 ] || fail "no run found the link"
}

# A hard link to the input made and removed under the output's name, over
# and over, while the program runs: whichever file the name holds when
# the program looks, the input is never cut. Bounded in runs and time;
# the first input changed fails the case.
if begin "RAWARRAY output name raced to the input"; then
if ! posix_case; then :
elif [ -n "${BINLIST_RACER:-}" ] && [ ${#WRAP[@]} = 0 ]; then
  counting 100000 >in; cp in orig
  "$BINLIST_RACER" out in 60 &
  racer=$!
  race_output 300 600 ""
  end
else skip_case "needs the racer, and no wrapper"; fi
fi

# The questions that tell the two files apart fail in turn: the run is
# refused, and the input is intact, never cut because an answer was
# missing.
if begin "RAWARRAY same-file questions that fail"; then
if [ -n "$SHIM" ]; then
  good RAWARRAY in; cp in orig; ln -s in lnk
  closed=0
  for out in in lnk; do
    # The check by name first, then also one on the opened files.
    for fault in stat:1 stat:2 $(for n in $(seq 10); do echo "stat:1,fstat:$n stat:2,fstat:$n"; done); do
      shimmed BINLIST_SHIM_FAILS="$fault"
      attempt RAWARRAY in "$out"
      SHIMMED=()
      case $GOT:$LINE in
        "1:Error: Destfile <$out> is the same file as sourcefile <in>."|"1:Error while opening sourcefile <in>."|"1:Sourcefile has illegal size.") ;;
        "1:Error while opening or creating destfile <$out>.") closed=$((closed + 1)) ;;
        *) fail "$out, $fault fails: exit status $GOT, $LINE" ;;
      esac
      cmp -s in orig || fail "$out, $fault fails: the input changed"
    done
  done
  [ "$closed" -ge 2 ] || fail "no question about the opened output failed"
  end
else skip_case "$NOSHIM"; fi
fi

# A loop device is one file with the file behind it, either way round,
# also when asking the device for that file fails.
if begin "RAWARRAY loop device and the file behind it"; then
if linux_case "the file behind a loop device"; then
  counting 12288 >img; cp img orig
  private_block img
  if [ -n "$BLOCK" ]; then
    run 1 "Error: Destfile <$BLOCK> is the same file as sourcefile <img>." RAWARRAY img "$BLOCK"
    same img orig
    run 1 "Error: Destfile <img> is the same file as sourcefile <$BLOCK>." RAWARRAY "$BLOCK" img
    same img orig
    # Standard output appended to the file behind the device named as the
    # output: the console lines are all that reach it.
    good RAWARRAY in
    timeout 120 "${WRAP[@]}" "$BIN/RAWARRAY$SUFFIX" in "$BLOCK" >>img 2>"$ROOT/stderr" </dev/null
    got=$?
    [ "$got" = 1 ] || fail "standard output behind the device: exit status $got"
    { cat orig; console "Error: Destfile <$BLOCK> is the same file as standard output."; } |
      cmp -s - img || fail "standard output behind the device: $(head -c 80 img | cat -A)"
    cp orig img
    if [ -n "$SHIM" ]; then
      for n in 1 2 3 4; do
        for args in "img $BLOCK" "$BLOCK img"; do
          shimmed BINLIST_SHIM_FAILS="ioctl:$n"
          # shellcheck disable=SC2086
          attempt RAWARRAY $args
          SHIMMED=()
          [ "$GOT" = 1 ] || fail "RAWARRAY $args, ioctl $n fails: exit status $GOT, $LINE"
          same img orig
        done
      done
    fi
    detach_blocks
    end
  else skip_case "no loop device here"; fi
fi
fi

# A loop device with a partition table: the image, the whole device and
# its partition share bytes, whichever way round. Standard output on the
# device over the output is refused too. LOOP is the device, PART the
# node of its partition, both of their own in the case directory, or
# empty where a loop device cannot be partitioned here.
# partitioned_block FILE [START SIZE]: the partition is of SIZE sectors
# (16) from sector START (8).
partitioned_block() {
  local loop name dev start=${2:-8} sectors=${3:-16}
  LOOP='' PART=''
  [ "$(id -u)" = 0 ] && command -v losetup >/dev/null || return 0
  # Sector 0: a partition table with one partition.
  { head -c 446 /dev/zero
    printf '\x00\x00\x00\x00\x83\x00\x00\x00'
    word $((start & 0xffff)); word $((start >> 16)); word $((sectors & 0xffff)); word $((sectors >> 16))
    head -c 48 /dev/zero; printf '\x55\xaa'; } | dd of="$1" conv=notrunc status=none
  loop=$(losetup -f -P --show "$1" 2>/dev/null) || return 0
  LOOPS+=("$loop")
  name=${loop##*/}
  # A kernel that reads no partition table is told of the partition.
  [ -r "/sys/block/$name/${name}p1/dev" ] || addpart "$loop" 1 "$start" "$sectors" 2>/dev/null || return 0
  await 10 "no partition of $loop" test -r "/sys/block/$name/${name}p1/dev" || return 0
  for dev in "/sys/block/$name/dev:$1.disk" "/sys/block/$name/${name}p1/dev:$1.part"; do
    IFS=: read -r major minor <"${dev%%:*}"
    mknod "${dev#*:}" b "$major" "$minor" 2>/dev/null && head -c 1 "${dev#*:}" >/dev/null 2>&1 ||
      return 0
  done
  # shellcheck disable=SC2034  # read by the case
  LOOP=$PWD/$1.disk PART=$PWD/$1.part
}

if begin "RAWARRAY partition of a loop device, its disk and the image"; then
if linux_case "the file behind a loop device and the partitions of a disk"; then
  counting 16384 >img
  partitioned_block img
  if [ -n "$PART" ]; then
    cp img orig
    for pair in "img:$PART" "$PART:img" "$LOOP:$PART" "$PART:$LOOP"; do
      IFS=: read -r in out <<<"$pair"
      run 1 "Error: Destfile <$out> is the same file as sourcefile <$in>." RAWARRAY "$in" "$out"
      same img orig
    done
    # Standard output on the device over the output: the console lines
    # are all that reach the image.
    good RAWDBLST in
    timeout 120 "${WRAP[@]}" "$BIN/RAWDBLST$SUFFIX" in img >"$LOOP" 2>"$ROOT/stderr" </dev/null
    got=$?
    [ "$got" = 1 ] || fail "standard output on the device: exit status $got"
    console "Error: Destfile <img> is the same file as standard output." >lines
    { cat lines; tail -c +$(($(stat -c %s lines) + 1)) orig; } | cmp -s - img ||
      fail "standard output on the device: $(head -c 120 img | cat -A)"
    [ -s "$ROOT/stderr" ] && fail "wrote to the error stream: $(cat "$ROOT/stderr")"
    detach_blocks
    end
  else skip_case "no partitioned loop device here"; fi
fi
fi

# A file seen through an overlay keeps its inode number on another device
# number: the lower file and its merged path are one file.
if begin "RAWARRAY overlay's lower file under its merged path"; then
if posix_case && [ "$(id -u)" = 0 ] && mkdir lower upper work merged && counting 5000 >lower/in &&
   mount -t overlay binlist-test -o "lowerdir=$W/lower,upperdir=$W/upper,workdir=$W/work" merged 2>/dev/null; then
  cp lower/in orig
  run 1 "Error: Destfile <lower/in> is the same file as sourcefile <merged/in>." RAWARRAY merged/in lower/in
  same lower/in orig
  run 1 "Error: Destfile <merged/in> is the same file as sourcefile <lower/in>." RAWARRAY lower/in merged/in
  same lower/in orig
  same merged/in orig
  end
elif [ -n "$CASE" ]; then skip_case "cannot mount an overlay here"; fi
fi

# What lies beneath a file system: the devices and images that hold its
# bytes are the input, both ways round, and are refused with the same-file
# message before anything is written, whatever the kernel would answer to
# the open; files beside them are not. Each file system is mounted in the
# case directory from a private node of its loop device.

# ext4_image FILE MEGABYTES: FILE made an ext4 file system of that size
# (root); false where it cannot be.
ext4_image() {
  [ "$(id -u)" = 0 ] && command -v mkfs.ext4 >/dev/null && truncate -s "$2m" "$1" &&
    mkfs.ext4 -q -F "$1" >/dev/null 2>&1
}
# mounted DEVICE DIR: DEVICE (a private node) mounted at DIR.
mounted() { mkdir -p "$2" && mount "$1" "$2" 2>/dev/null; }
# refused PROGRAM IN OUT: the run is refused with the same-file message.
refused() {
  run 1 "Error: Destfile <$3> is the same file as ${WORD[$1]} <$2>." "$@"
}
# clean_fs DEVICE: the file system on DEVICE, unmounted, checks clean.
clean_fs() {
  command -v e2fsck >/dev/null || return 0
  e2fsck -fn "$1" >/dev/null 2>&1 || fail "e2fsck finds $1 damaged"
}

for P in RAWARRAY IMGARRAY IMGDBLST; do
  if begin "$P file system on a loop device, its image and its device"; then
  if ! linux_case "what lies beneath a file system"; then :
  elif ext4_image img 4 && private_block img && [ -n "$BLOCK" ] && mounted "$BLOCK" fs; then
    one=$BLOCK
    # A second loop device on the same image, through another name of it.
    ln img img2; private_block img2; two=$BLOCK
    good "$P" fs/in; cp fs/in orig
    for out in img "$one" ${two:+"$two"}; do refused "$P" fs/in "$out"; done
    same fs/in orig
    # The other way round: a file in the file system, there or not yet.
    if [ "$P" = RAWARRAY ]; then
      echo keep >fs/old
      for in in img "$one"; do
        refused RAWARRAY "$in" fs/old; kept fs/old
        refused RAWARRAY "$in" fs/new; absent fs/new
      done
      # An overlay whose layers are in the file system: its files lie on
      # the image too, before and after a copy-up.
      mkdir fs/lower fs/upper fs/work ov
      if cp fs/in fs/lower/x &&
         mount -t overlay binlist-test -o "lowerdir=$W/fs/lower,upperdir=$W/fs/upper,workdir=$W/fs/work" ov 2>/dev/null; then
        refused RAWARRAY ov/x img
        chmod 600 ov/x
        refused RAWARRAY ov/x img
        refused RAWARRAY img ov/new; absent ov/new
        umount ov
      fi
    fi
    # Files beside them are other files.
    good "$P" in
    run 0 "Ready!!!" "$P" fs/in fs/out
    run 0 "Ready!!!" "$P" in fs/out
    run 0 "Ready!!!" "$P" fs/in out
    # A user who cannot open the loop device's node is told the same,
    # from what the kernel tells any user.
    chmod 600 "$one" ${two:+"$two"}; chmod 666 img
    if unprivileged "$P"; then
      mkdir o; chmod 777 o; chmod 755 fs; chmod 644 fs/in
      # Nor is one refused whose image lies where that user may not look.
      mkdir -m 700 hidden
      if [ "$P" = RAWARRAY ] && ext4_image hidden/img 4 && private_block hidden/img &&
         [ -n "$BLOCK" ] && mounted "$BLOCK" fs3; then
        chmod 755 fs3; good RAWARRAY fs3/in; chmod 644 fs3/in
      fi
      (BIN=$W RUNAS=("${NOBODY[@]}")
       refused "$P" fs/in img
       run 0 "Ready!!!" "$P" fs/in o/out
       [ -f fs3/in ] && run 0 "Ready!!!" "$P" fs3/in o/out3
       pass_on)
      passed_on
    fi
    same fs/in orig
    umount fs
    clean_fs img
    detach_blocks
    end
  else skip_case "cannot mount an ext4 image from a loop device here"; fi
  fi
done

if begin "RAWARRAY file system on a partition, its disk and its image"; then
if ! linux_case "what lies beneath a file system"; then :
elif [ "$(id -u)" = 0 ] && truncate -s 8m img && partitioned_block img 2048 12288 && [ -n "$PART" ] &&
     mkfs.ext4 -q -F "$PART" >/dev/null 2>&1 && mounted "$PART" fs; then
  good RAWARRAY fs/in; cp fs/in orig
  for out in img "$LOOP" "$PART"; do refused RAWARRAY fs/in "$out"; done
  for in in img "$LOOP" "$PART"; do refused RAWARRAY "$in" fs/new; absent fs/new; done
  same fs/in orig
  umount fs
  clean_fs "$PART"
  detach_blocks
  end
else skip_case "no partitioned loop device with ext4 here"; fi
fi

# A loop device over another loop device: the image, the first device and
# the second, with a file system on the second, are one file, whichever
# end is the input.
if begin "RAWARRAY loop device over a loop device"; then
if ! linux_case "what lies beneath a file system"; then :
elif [ "$(id -u)" = 0 ] && truncate -s 4m img && private_block img && [ -n "$BLOCK" ] &&
     private_block "$(basename "$BLOCK")" && [ -n "$BLOCK" ] && mkfs.ext4 -q -F "$BLOCK" >/dev/null 2>&1 &&
     mounted "$BLOCK" fs; then
  first=$W/img.blk second=$BLOCK
  good RAWARRAY fs/in; cp fs/in orig
  for out in img "$first" "$second"; do refused RAWARRAY fs/in "$out"; done
  for in in img "$first" "$second"; do refused RAWARRAY "$in" fs/new; absent fs/new; done
  refused RAWARRAY img "$second"
  refused RAWARRAY "$second" img
  same fs/in orig
  umount fs
  clean_fs "$second"
  detach_blocks
  end
else skip_case "cannot set up a loop device over a loop device here"; fi
fi

# An overlay copies a file up when it is written or its mode changed: the
# upper file and the merged name are then one file, and the lower file is
# another.
if begin "RAWARRAY overlay after copy-up"; then
if ! linux_case "the file an overlay shows"; then :
elif [ "$(id -u)" = 0 ] && mkdir lower upper work merged && counting 5000 >lower/a &&
   counting 6000 >lower/b &&
   mount -t overlay binlist-test -o "lowerdir=$W/lower,upperdir=$W/upper,workdir=$W/work" merged 2>/dev/null; then
  chmod 600 merged/a; counting 10 >>merged/b
  cp merged/a orig_a; cp merged/b orig_b
  for f in a b; do
    refused RAWARRAY "merged/$f" "upper/$f"
    refused RAWARRAY "upper/$f" "merged/$f"
    same "merged/$f" "orig_$f"
  done
  run 0 "Ready!!!" RAWARRAY merged/a lower/a
  run 0 "Ready!!!" RAWARRAY lower/b merged/b
  same merged/a orig_a
  end
elif [ -n "$CASE" ]; then skip_case "cannot mount an overlay here"; fi
fi

# btrfs: a snapshot's unchanged file and a reflink share blocks with their
# origin but are other files; the image under the file system holds them
# all.
if begin "RAWARRAY btrfs snapshot, reflink and image"; then
if ! linux_case "what lies beneath a file system"; then :
# btrfs names its devices through an ioctl that qemu's user mode does not
# pass on: there every btrfs output is refused, as a file the program
# cannot tell apart from the input.
elif [ ${#WRAP[@]} != 0 ]; then skip_case "btrfs tells its devices by an ioctl that a wrapper such as qemu may not pass on"
elif [ "$(id -u)" = 0 ] && command -v mkfs.btrfs >/dev/null && truncate -s 128m img &&
     mkfs.btrfs -q img >/dev/null 2>&1 && private_block img && [ -n "$BLOCK" ] && mounted "$BLOCK" bt &&
     counting 5000 >bt/in && btrfs subvolume snapshot bt bt/snap >/dev/null 2>&1 &&
     cp --reflink=always bt/in bt/ref 2>/dev/null; then
  cp bt/in orig
  run 0 "Ready!!!" RAWARRAY bt/snap/in bt/in
  same bt/snap/in orig
  run 0 "Ready!!!" RAWARRAY bt/ref bt/snap/in
  same bt/ref orig
  for out in img "$BLOCK"; do refused RAWARRAY bt/ref "$out"; done
  refused RAWARRAY img bt/snap/new; absent bt/snap/new
  same bt/ref orig
  detach_blocks
  end
else skip_case "cannot mount btrfs with a snapshot and a reflink here"; fi
fi

# A FUSE file system whose inode numbers name no file (2 for each) and
# whose times are whole seconds, as sshfs shows one: a file named through
# it and directly is one file, either way round; a rebuild onto it, and
# two files in it, are other files.
if begin "RAWARRAY FUSE file system without inode numbers"; then
if ! linux_case "the kind of a file system"; then :
elif [ -n "${BINLIST_LOOSEFS:-}" ] && [ "$(id -u)" = 0 ] && [ -c /dev/fuse ] && mkdir src mnt; then
  "$BINLIST_LOOSEFS" src mnt 2>/dev/null &
  fuse=$!
  if await 10 "the FUSE file system not mounted" mountpoint -q mnt; then
    good RAWARRAY src/in; cp src/in orig; good RAWARRAY in
    refused RAWARRAY mnt/in src/in
    refused RAWARRAY src/in mnt/in
    same src/in orig
    echo "an older listing" >src/old.c
    run 0 "Ready!!!" RAWARRAY in mnt/old.c
    run 0 "Ready!!!" RAWARRAY mnt/in mnt/new.c
    listing14 RAWARRAY | cmp -s - src/new.c || fail "not the listing of the 14 bytes"
    same src/in orig
  fi
  umount mnt 2>/dev/null
  ends "$fuse" 10
  end
else skip_case "needs the FUSE file system of the tests (libfuse3), /dev/fuse and root"; fi
fi

# The kernel's protections of sticky directories (fs.protected_regular,
# fs.protected_fifos) apply to the output as to any open that may create:
# another user's file or FIFO in a world-writable sticky directory is
# refused, unchanged, even to root. The settings are changed for the two
# runs only.
if begin "RAWARRAY another user's output in a sticky directory"; then
regular=/proc/sys/fs/protected_regular fifos=/proc/sys/fs/protected_fifos
if ! posix_case; then :
elif [ "$(id -u)" = 0 ] && [ -w "$regular" ] && [ -w "$fifos" ]; then
  counting 100 >secret; chmod 600 secret
  mkdir d; chmod 1777 d
  echo "another user's file" >d/out.c; mkfifo d/fifo
  chown 65534:65534 d/out.c d/fifo; chmod 644 d/out.c; chmod 622 d/fifo
  cp d/out.c orig
  old_regular=$(cat "$regular") old_fifos=$(cat "$fifos")
  echo 2 >"$regular"; echo 1 >"$fifos"
  for out in out.c fifo; do
    LIMIT=20 launch RAWARRAY secret "d/$out"
    echo "$GOT" >"rc_$out"; cp "$ROOT/stdout" "console_$out"
  done
  echo "$old_regular" >"$regular"; echo "$old_fifos" >"$fifos"
  for out in out.c fifo; do
    [ "$(cat "rc_$out")" = 1 ] || fail "d/$out: exit status $(cat "rc_$out")"
    console "Error while opening or creating destfile <d/$out>." | cmp -s - "console_$out" ||
      fail "d/$out: console $(cat -A "console_$out")"
  done
  same d/out.c orig
  [ -p d/fifo ] || fail "the FIFO is gone"
  end
else skip_case "cannot set fs.protected_regular and fs.protected_fifos here"; fi
fi

# Two runs on one output at the same time, as a parallel build with a rule
# written twice does: the second waits for the first, and the file always
# holds one whole listing.
if begin "RAWARRAY two runs on one output"; then
if ! posix_case; then :
elif [ ${#WRAP[@]} = 0 ]; then
  counting 600000 >a; counting 900000 | tail -c 400000 >b
  "$BIN/RAWARRAY$SUFFIX" a whole_a >/dev/null; "$BIN/RAWARRAY$SUFFIX" b whole_b >/dev/null
  for round in $(seq 30); do
    rm -f out
    "$BIN/RAWARRAY$SUFFIX" a out >console_a 2>&1 </dev/null & first=$!
    "$BIN/RAWARRAY$SUFFIX" b out >console_b 2>&1 </dev/null & second=$!
    ends "$first" 60; ends "$second" 60
    wait "$first"; rc_a=$?; wait "$second"; rc_b=$?
    [ "$rc_a:$rc_b" = 0:0 ] || fail "round $round: exit status $rc_a and $rc_b"
    cmp -s out whole_a || cmp -s out whole_b || { fail "round $round: not one whole listing, $(stat -c %s out) bytes"; break; }
  done
  end
else skip_case "needs no wrapper"; fi
fi

# A run that waits for another's lock on the output ends by a signal as
# any run does, and leaves the output to the other.
if begin "RAWARRAY waiting for another run, interrupted"; then
if ! posix_case; then :
elif [ -n "$SHIM" ] && [ -r /proc/locks ]; then
  big RAWARRAY in; "$BIN/RAWARRAY$SUFFIX" in whole >/dev/null; good RAWARRAY small
  shimmed BINLIST_SHIM_SLOW_WRITE=300
  "${SHIMMED[@]}" "$BIN/RAWARRAY$SUFFIX" in out >console_slow 2>&1 </dev/null &
  slow=$!
  SHIMMED=()
  await 60 "the first run writes nothing" test -s out
  : >"$ROOT/stdout"
  "${WRAP[@]}" "$BIN/RAWARRAY$SUFFIX" small out >"$ROOT/stdout" 2>"$ROOT/stderr" </dev/null &
  waiting=$!
  # Once the second waits for the lock on the output's inode.
  inode=$(stat -c %i out)
  # An open file description's lock on Linux, flock's in the POSIX units.
  await 60 "the second run does not wait for the lock" grep -Eq -- "-> (OFDLCK|FLOCK) .*:$inode " /proc/locks
  kill -TERM "$waiting"
  ends "$waiting" 30
  wait "$waiting"
  [ $? = 143 ] || fail "the waiting run not ended by SIGTERM"
  console - | cmp -s - "$ROOT/stdout" || fail "console: $(cat -A "$ROOT/stdout")"
  ends "$slow" 60
  wait "$slow"
  [ $? = 0 ] || fail "the first run: $(cat console_slow)"
  same out whole
  # The first run fails and discards the output while the second waits:
  # the second makes the output anew and keeps its own listing.
  "$BIN/RAWARRAY$SUFFIX" small whole_small >/dev/null
  rm -f out
  shimmed BINLIST_SHIM_SLOW_WRITE=300 BINLIST_SHIM_READ_FAILS=4
  "${SHIMMED[@]}" "$BIN/RAWARRAY$SUFFIX" in out >console_slow 2>&1 </dev/null &
  slow=$!
  SHIMMED=()
  await 60 "the first run writes nothing" test -s out
  "${WRAP[@]}" "$BIN/RAWARRAY$SUFFIX" small out >"$ROOT/stdout" 2>"$ROOT/stderr" </dev/null &
  waiting=$!
  inode=$(stat -c %i out)
  await 60 "the second run does not wait for the lock" grep -Eq -- "-> (OFDLCK|FLOCK) .*:$inode " /proc/locks
  ends "$slow" 60; ends "$waiting" 60
  wait "$slow"; rc_slow=$?; wait "$waiting"; rc_waiting=$?
  [ "$rc_slow:$rc_waiting" = 1:0 ] || fail "exit status $rc_slow and $rc_waiting, want 1 and 0"
  same out whole_small
  end
else skip_case "$NOSHIM, and /proc/locks"; fi
fi

# Another program cuts the output mid-run: the listing would have a hole
# of zeros with the right size; it is a write error instead.
if begin "RAWARRAY output cut from outside mid-run"; then
if [ -n "$SHIM" ]; then
  big RAWARRAY in
  # Between two writes, and right before the last.
  for at in 2 7; do
    shimmed BINLIST_SHIM_CUT="$at"
    run 1 "Error while writing destfile <out>." RAWARRAY in out
    SHIMMED=()
    absent out
  done
  end
else skip_case "$NOSHIM"; fi
fi

# The cut is found before the write after it, not only by the size at the
# end: a run whose output is cut before its second write makes no fourth,
# where the shim would send SIGTERM.
if begin "RAWARRAY output cut from outside stops the next write"; then
if [ -n "$SHIM" ]; then
  if linux_case "a stream that finds a cut before each write"; then
    big RAWARRAY in
    shimmed BINLIST_SHIM_CUT=2 BINLIST_SHIM_SIGNAL=TERM:4
    run 1 "Error while writing destfile <out>." RAWARRAY in out
    SHIMMED=()
    absent out
    end
  fi
else skip_case "$NOSHIM"; fi
fi

# The opened output is told apart from what standard output writes to,
# also where the checks by name did not find it (their stat fails, as
# where the name changed its file meanwhile): a regular file, a FIFO that
# the first open reaches, and one that only the second open, the one that
# waits for a reader, reaches.
if begin "RAWARRAY standard output found on the opened output"; then
if [ -n "$SHIM" ]; then
  good RAWARRAY in
  echo keep >out
  shimmed BINLIST_SHIM_FAILS=stat:1,stat:1
  timeout 120 "${SHIMMED[@]}" "$BIN/RAWARRAY$SUFFIX" in out >>out 2>>"$ROOT/stderr" </dev/null
  [ $? = 1 ] || fail "a regular file: not refused"
  { echo keep; console "Error: Destfile <out> is the same file as standard output."; } |
    cmp -s - out || fail "a regular file changed: $(cat -A out)"
  mkfifo fifo
  for reader in there later; do
    shimmed BINLIST_SHIM_FAILS=stat:1,stat:1
    [ "$reader" = later ] && SHIMMED+=(BINLIST_SHIM_NO_READER=1)
    timeout 60 cat fifo >got &
    timeout 120 "${SHIMMED[@]}" "$BIN/RAWARRAY$SUFFIX" in fifo >fifo 2>>"$ROOT/stderr" </dev/null
    [ $? = 1 ] || fail "a FIFO, its reader $reader: not refused"
    wait $!
    console "Error: Destfile <fifo> is the same file as standard output." | cmp -s - got ||
      fail "a FIFO, its reader $reader: console $(cat -A got | head -c 200)"
  done
  SHIMMED=()
  [ -s "$ROOT/stderr" ] && fail "wrote to the error stream: $(cat "$ROOT/stderr")"
  end
else skip_case "$NOSHIM"; fi
fi

# A discard removes the output's name only where it still names the
# output: a file renamed over it meanwhile stays.
if begin "RAWARRAY discard after the output's name was taken over"; then
if [ -n "$SHIM" ]; then
  big RAWARRAY in; echo "another file" >other; cp other orig
  shimmed BINLIST_SHIM_RENAME=other:out:2 BINLIST_SHIM_SIGNAL=TERM:2
  run 143 - RAWARRAY in out
  SHIMMED=()
  same out orig
  end
else skip_case "$NOSHIM"; fi
fi

# The output's name removed, renamed, or replaced by another file or a
# link to one while the listing is written (slowed, so that the racer
# changes it after the first write and before the last): the run is not
# Ready, and nothing is removed through a name that names another file;
# this run's own file is left empty where it went.
if begin "RAWARRAY output's name removed, renamed or replaced mid-run"; then
if ! posix_case; then :
elif [ -n "$SHIM" ] && [ -n "${BINLIST_RACER:-}" ]; then
  big RAWARRAY in; cp in orig; echo "another file" >other; cp other other_orig
  for how in rm mv ln symlink; do
    rm -f out moved
    target=other; [ "$how" = mv ] && target=moved
    "$BINLIST_RACER" "$how" out "$target" 60 &
    racer=$!
    shimmed BINLIST_SHIM_SLOW_WRITE=100
    run 1 "Error while writing destfile <out>." RAWARRAY in out
    SHIMMED=()
    wait "$racer" || fail "$how: the racer did not change the name"
    case $how in
      rm) absent out ;;
      mv) absent out; size moved 0 ;;
      ln) same out other_orig ;;
      symlink) [ -L out ] || fail "$how: the link is gone" ;;
    esac
    same other other_orig
    same in orig
  done
  end
else skip_case "$NOSHIM, and the racer"; fi
fi

# An overlay whose upper directory was renamed after it was mounted: the
# merged name and the upper file are one file, and nothing the kernel
# tells shows it. The output's cut shows it: the run is refused as the
# same file, not as a read error of the input, and the file, which is the
# input's, is not removed.
if begin "RAWARRAY output found to be the input by its cut"; then
if posix_case && [ "$(id -u)" = 0 ] && mkdir lower upper work merged && counting 5000 >lower/a &&
   mount -t overlay binlist-test -o "lowerdir=$W/lower,upperdir=$W/upper,workdir=$W/work" merged 2>/dev/null &&
   chmod 600 merged/a && mv upper upper2; then
  run 1 "Error: Destfile <upper2/a> is the same file as sourcefile <merged/a>." RAWARRAY merged/a upper2/a
  [ -f upper2/a ] && [ -f merged/a ] || fail "the input was removed"
  end
elif [ -n "$CASE" ]; then skip_case "cannot mount an overlay here"; fi
fi

# HUP, then TERM, while the handlers are being installed (slowed): every
# ending signal waits until all are in place, and the first ends the run.
if begin "RAWARRAY HUP then TERM at start"; then
if [ -n "$SHIM" ]; then
  big RAWARRAY in
  for round in 1 2 3; do
    rm -f out
    : >"$ROOT/stdout"
    shimmed BINLIST_SHIM_SLOW_SIGACTION=20
    "${SHIMMED[@]}" "$BIN/RAWARRAY$SUFFIX" in out >"$ROOT/stdout" 2>&1 </dev/null &
    pid=$!
    SHIMMED=()
    # Once it has written its banner, which it does before it installs
    # them, and a few of the 44 slowed calls later (SIGHUP's is the first,
    # SIGTERM's the seventh).
    await 60 "no banner on the console" banner "$ROOT/stdout" || break
    sleep 0.06
    # Both come while it is stopped, so that neither is handled before the
    # other has come.
    kill -STOP "$pid"; kill -HUP "$pid"; kill -TERM "$pid"; kill -CONT "$pid"
    ends "$pid" 30
    wait "$pid"
    got=$?
    [ "$got" = 129 ] || fail "round $round: exit status $got, want 129 (SIGHUP)"
    absent out
  done
  end
else skip_case "$NOSHIM"; fi
fi

# STRACED: whether strace can trace a program here (on Linux, with no
# wrapper). traced FILE COMMAND...: runs COMMAND under strace with the
# calls it is to see (TRACE), into FILE; LeakSanitizer cannot run under
# ptrace, so it is left out in a sanitizer build.
straced() {
  [ -z "$WINDOWS" ] && [ ${#WRAP[@]} = 0 ] && command -v strace >/dev/null &&
    strace -o /dev/null true 2>/dev/null
}
traced() {
  local file=$1; shift
  ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" \
    strace -qq -e trace="$TRACE" -e signal=none -o "$file" "$@" >"$ROOT/stdout" 2>&1 </dev/null
}

# A disk that cannot hold the listing fails before its first byte: the
# listing is reserved on a disk (ext4), and on a file system in memory,
# where it is not, the free space is looked at first.
if begin "RAWARRAY listing too large, found before its first byte"; then
if ! linux_case "the reservation of the listing's space"; then :
elif straced && [ "$(id -u)" = 0 ]; then
  big RAWARRAY in
  places=()
  small_fs mem && places+=(mem)
  if command -v mkfs.ext4 >/dev/null && truncate -s 2m disk.img && mkfs.ext4 -q disk.img 2>/dev/null &&
     mkdir disk && mount -o loop disk.img disk 2>/dev/null; then places+=(disk); fi
  for place in "${places[@]}"; do
    TRACE="write" traced trace "$BIN/RAWARRAY$SUFFIX" in "$place/out"
    got=$?
    [ "$got" = 1 ] || fail "$place: exit status $got"
    console "Error while writing destfile <$place/out>." | cmp -s - "$ROOT/stdout" ||
      fail "$place: console $(cat -A "$ROOT/stdout")"
    grep -v '^write([12],' trace | grep -q '^write(' && fail "$place: bytes written before the failure"
    absent "$place/out"
  done
  if [ ${#places[@]} = 0 ]; then skip_case "cannot mount a small file system here"; else end; fi
else skip_case "needs strace, on Linux, with no wrapper, as root"; fi
fi

# What the start and the reservation cost in calls: a small run sets each
# handler once, and an output in memory (tmpfs) is not reserved, where one
# on ext4 is.
if begin "RAWARRAY system calls of a run"; then
if straced; then
  good RAWARRAY in
  TRACE=rt_sigaction traced trace "$BIN/RAWARRAY$SUFFIX" in out
  calls=$(grep -c '^rt_sigaction(' trace)
  echo "  $calls rt_sigaction calls in a 14-byte run"
  [ "$calls" -le 80 ] || fail "$calls rt_sigaction calls"
  big RAWARRAY in
  if small_fs mem 64m; then
    TRACE=fallocate traced trace "$BIN/RAWARRAY$SUFFIX" in mem/out
    grep -q '^fallocate(' trace && fail "an output in memory reserved: $(cat trace)"
    [ -s mem/out ] || fail "no listing in memory"
  fi
  if [ "$(stat -f -c %T .)" = ext2/ext3 ]; then
    TRACE=fallocate traced trace "$BIN/RAWARRAY$SUFFIX" in out
    if [ -n "$POSIX_HOST" ]; then
      grep -q '^fallocate(' trace && fail "the POSIX units reserved an output: $(cat trace)"
    else
      grep -q '^fallocate(' trace || fail "an output on ext4 not reserved"
    fi
  fi
  end
else skip_case "needs strace, on Linux, with no wrapper"; fi
fi

# Each step between the output's open and its cut fails in turn: an
# existing output is as it was and a new one is not left behind, under
# the message that says it could not be opened.
if begin "RAWARRAY a step after the output's open fails"; then
if [ -n "$SHIM" ]; then
  good RAWARRAY in; listing14 RAWARRAY >listing
  # The calls of the Linux units; the POSIX units have the C library's
  # stream and POSIX's dup2 instead.
  calls="fstat fcntl fopencookie dup3 ftruncate"
  [ -n "$POSIX_HOST" ] && calls="fstat fcntl fdopen dup2 ftruncate"
  for call in $calls; do
    refused=0
    for old in keep ""; do
      for n in $(seq 12); do
        rm -f out; [ -n "$old" ] && echo "$old" >out
        shimmed BINLIST_SHIM_FAILS="$call:$n"
        attempt RAWARRAY in out
        SHIMMED=()
        case $GOT:$LINE in
          "0:Ready!!!") same out listing ;;
          "1:Error while opening or creating destfile <out>."|"1:Error while opening sourcefile <in>."|"1:Sourcefile has illegal size.")
            [ "$LINE" = "Error while opening or creating destfile <out>." ] && refused=$((refused + 1))
            if [ -n "$old" ]; then
              [ "$(cat out 2>/dev/null)" = keep ] || fail "$call $n fails: $LINE, and the old output changed"
            else absent out; fi ;;
          "1:Error while writing destfile <out>.") absent out ;;
          *) fail "$call $n fails: exit status $GOT, $LINE" ;;
        esac
      done
    done
    [ "$refused" -ge 1 ] || fail "$call: no failure once the output was open"
  done
  end
else skip_case "$NOSHIM"; fi
fi

# Every signal whose default ends the process, at the second write: the
# output is gone and the process ends by that signal (with no core file).
# One the caller blocks stays blocked, and the run goes on to the end.
if begin "RAWARRAY every signal that ends a run"; then
if [ -n "$SHIM" ]; then
  big RAWARRAY in; "$BIN/RAWARRAY$SUFFIX" in whole >/dev/null
  for name in QUIT USR1 USR2 ALRM VTALRM PROF XCPU IO PWR STKFLT RTMIN RTMAX; do
    echo keep >out
    shimmed BINLIST_SHIM_SIGNAL="$name:2"
    (ulimit -c 0; run $((128 + $(kill -l "$name"))) - RAWARRAY in out; pass_on)
    passed_on
    SHIMMED=()
    absent out
  done
  SHIMMED=(env --block-signal=USR1 LD_PRELOAD="$SHIM" BINLIST_SHIM_SIGNAL=USR1:2
           ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0")
  run 0 "Ready!!!" RAWARRAY in out
  SHIMMED=()
  same out whole
  end
else skip_case "$NOSHIM"; fi
fi

# A line feed in a name reaches a pipe as the one byte it is.
if begin "RAWARRAY line feed in a name, on a pipe"; then
timeout 120 "${WRAP[@]}" "$BIN/RAWARRAY$SUFFIX" $'no\nsuch.bin' out 2>"$ROOT/stderr" </dev/null | cat >got
[ "${PIPESTATUS[0]}" = 1 ] || fail "exit status ${PIPESTATUS[0]}, want 1"
console $'Error while opening sourcefile <no\nsuch.bin>.' | cmp -s - got || fail "console: $(cat -A got)"
[ -s "$ROOT/stderr" ] && fail "wrote to the error stream: $(cat "$ROOT/stderr")"
end
fi

if [ -n "$WINDOWS" ]; then
  # Ctrl+C where the output cannot be deleted: no write lands after it is
  # cut, so it is left with no byte and no space of its own. A listing
  # of 200 MB takes well under a second: a round in which the program was
  # done before the Ctrl+C came (the whole listing stays) is run again, up
  # to 5 rounds.
  if begin "RAWARRAY Ctrl+C on Windows, output in a directory that forbids deletion"; then
  if mkdir d && : >d/out && chattr +i d 2>/dev/null; then
    truncate -s 200000000 in
    whole=$(( $(stat -c %s in) * 6 + 1000 ))
    for round in 1 2 3 4 5; do
      "${WRAP[@]}" "$BIN/RAWARRAY$SUFFIX" in d/out >"$ROOT/stdout" 2>"$ROOT/stderr" </dev/null &
      pid=$!
      # At the first byte of the listing, without a pause between looks.
      looks=0
      while [ ! -s d/out ] && [ "$((looks += 1))" -lt 5000000 ]; do :; done
      kill -INT "$pid"
      timeout 60 tail -s 0.01 --pid="$pid" -f /dev/null || kill -KILL "$pid"
      wait "$pid"
      got=$?
      [ "$(stat -c %s d/out)" -gt "$whole" ] && [ "$round" -lt 5 ] && continue
      [ "$got" = $((0xC000013A & 255)) ] || fail "exit status $got, want $((0xC000013A & 255))"
      console - | cmp -s - "$ROOT/stdout" || fail "console: $(cat -A "$ROOT/stdout")"
      size d/out 0
      [ "$(stat -c %b d/out)" = 0 ] || fail "d/out holds $(stat -c %b d/out) blocks"
      break
    done
    chattr -i d
    end
  else skip_case "chattr +i does not work here"; fi
  fi

  # Another program holds the output open for reading, sharing reading and
  # writing but not deletion: the listing is written all the same.
  if begin "RAWARRAY output held open by another program on Windows"; then
  good RAWARRAY in; echo "an older listing, longer than the new one, of some hundred and thirty bytes, which the listing must replace whole, to its last one" >out
  timeout 120 "${WRAP[@]}" "$BINLIST_WSPAWN" hold out "$BIN/RAWARRAY$SUFFIX" in out \
    >"$ROOT/stdout" 2>"$ROOT/stderr" </dev/null
  got=$?
  [ "$got" = 0 ] || fail "exit status $got"
  console "Ready!!!" | cmp -s - "$ROOT/stdout" || fail "console: $(cat -A "$ROOT/stdout")"
  listing14 RAWARRAY | cmp -s - out || fail "not the listing of the 14 bytes"
  end
  fi

  # Another program holds the input open for writing (cmd, which opens it
  # for the program's error stream, 2>>in): the input is refused as one
  # that cannot be opened, and is not read while it may change.
  if begin "RAWARRAY input held open for writing on Windows"; then
  good RAWARRAY in; cp in orig; cp "$BIN/RAWARRAY$SUFFIX" .
  timeout 120 "${WRAP[@]}" cmd /c "RAWARRAY$SUFFIX in out 2>>in" >"$ROOT/stdout" 2>"$ROOT/stderr" </dev/null
  got=$?
  [ "$got" = 1 ] || fail "exit status $got, want 1"
  console "Error while opening sourcefile <in>." | cmp -s - "$ROOT/stdout" ||
    fail "console: $(cat -A "$ROOT/stdout")"
  same in orig
  absent out
  end
  fi

  # A hard link to the input under another drive letter, either way round:
  # wine gives one file the volume serial number of the drive its path
  # went through, so the file index alone decides. The link is made in
  # the drive C: of this run's own wine prefix, and removed again.
  if begin "RAWARRAY the input through another drive letter on Windows"; then
  drive_c=${WINEPREFIX:+$WINEPREFIX/drive_c}
  link=binlist-e2e-$$.bin
  good RAWARRAY in; cp in orig
  if [ -n "$drive_c" ] && [ -d "$drive_c" ] && ln in "$drive_c/$link" 2>/dev/null; then
    run 1 "Error: Destfile <C:\\$link> is the same file as sourcefile <in>." RAWARRAY in "C:\\$link"
    same in orig
    run 1 "Error: Destfile <in> is the same file as sourcefile <C:\\$link>." RAWARRAY "C:\\$link" in
    same in orig
    rm -f "$drive_c/$link"
    end
  else skip_case "needs the wine prefix of this run (WINEPREFIX) on the file system of the cases"; fi
  fi

  # A hard link to the input made and removed under the output's name, over
  # and over, while the program runs (by the racer, built here for this
  # machine): the input is open denying every other writer, so whichever
  # file the name holds when the program looks, the input is never cut,
  # even where wine gives a handle whose name has gone the volume serial
  # 0. Bounded in runs and time; the first input changed fails the case.
  if begin "RAWARRAY output name raced to the input on Windows"; then
  if command -v c++ >/dev/null && timeout 120 c++ -O2 -o racer "$(dirname "$0")/support/racer.cpp"; then
  counting 100000 >in; cp in orig
  ./racer out in 300 &
  racer=$!
  race_output 600 240 "1:Error while opening or creating destfile <out>."
  end
  else skip_case "needs a C++ compiler for this machine, for the racer"; fi
  fi

  # Ctrl+C before the output is opened: the program waits to write its
  # banner into a pipe that is full, and ends with the status of an
  # interrupted program, the output untouched.
  if begin "RAWARRAY Ctrl+C before the output is opened on Windows"; then
  sleep 10 &
  sleeper=$!
  await 10 "sleep not asleep" grep -qsv '^0$' "/proc/$sleeper/wchan"
  kill "$sleeper"; wait "$sleeper"
  if [ "$CASEOK" = 1 ]; then
    good RAWARRAY in; echo keep >out; mkfifo pipe
    for round in 1 2 3; do
      exec 7<>pipe
      # Full to the last byte, whatever the pipe holds.
      dd if=/dev/zero of=/dev/fd/7 bs=4096 oflag=nonblock 2>/dev/null
      dd if=/dev/zero of=/dev/fd/7 bs=1 oflag=nonblock 2>/dev/null
      "${WRAP[@]}" "$BIN/RAWARRAY$SUFFIX" in out >&7 2>"$ROOT/stderr" </dev/null &
      pid=$!
      await 60 "round $round: not waiting to write its banner" \
        grep -qs pipe_write /proc/"$pid"/task/*/wchan || { kill -KILL "$pid"; wait "$pid"; break; }
      kill -INT "$pid"
      ends "$pid" 60
      wait "$pid"
      got=$?
      exec 7>&-
      [ "$got" = $((0xC000013A & 255)) ] || fail "round $round: exit status $got, want $((0xC000013A & 255))"
      [ -s "$ROOT/stderr" ] && fail "wrote to the error stream: $(cat "$ROOT/stderr")"
      kept out
      [ "$CASEOK" = 1 ] || break
    done
    end
  else skip_case "the kernel does not tell where a process waits (wchan)"; fi
  fi

  # Two runs on one output, the second started while the first writes: it
  # waits for the first to keep its listing, then writes its own whole.
  # Ctrl+C ends a run that waits so, and leaves the first's listing. A
  # round in which the first was done too soon is run again, up to 3 times.
  if begin "RAWARRAY two runs on one output on Windows"; then
  truncate -s 100000000 big; good RAWARRAY small
  timeout 120 "${WRAP[@]}" "$BIN/RAWARRAY$SUFFIX" big whole >/dev/null </dev/null
  listing14 RAWARRAY >listing
  whole=$(stat -c %s whole)
  rm whole
  for round in 1 2 3 interrupted interrupted interrupted; do
    rm -f out
    "${WRAP[@]}" "$BIN/RAWARRAY$SUFFIX" big out >"$ROOT/first" 2>&1 </dev/null &
    first=$!
    await 60 "round $round: no listing begun in out" test -s out || { wait "$first"; break; }
    late=''
    if [ "$round" = interrupted ]; then
      : >"$ROOT/stdout"
      "${WRAP[@]}" "$BIN/RAWARRAY$SUFFIX" small out >"$ROOT/stdout" 2>"$ROOT/stderr" </dev/null &
      second=$!
      await 60 "round $round: no banner on the console" banner "$ROOT/stdout"
      kill -0 "$first" 2>/dev/null || late=1
      kill -INT "$second"
      ends "$second" 60
      wait "$second"
      GOT=$?
      want=$((0xC000013A & 255))
    else
      launch RAWARRAY small out
      want=0
    fi
    ends "$first" 120
    wait "$first"
    got=$?
    [ -n "$late" ] && continue
    [ "$got" = 0 ] || fail "round $round: the first run's exit status $got"
    [ "$GOT" = "$want" ] || fail "round $round: the second run's exit status $GOT, want $want"
    if [ "$round" = interrupted ]; then size out "$whole"; else same out listing; fi
    [ "$CASEOK" = 1 ] || break
    [ "$round" = interrupted ] && break
  done
  [ -z "$late" ] || fail "the first run was done before the second began, 3 times"
  end
  fi
  # Two runs on one output under two spellings of it (the drive Z: and
  # another case, a relative path with a trailing dot): the second waits
  # for the first all the same, and writes its own whole listing. The
  # first is stopped (SIGSTOP) once its listing has begun, for longer
  # than a run tries to open a file held by another program, so that only
  # the wait lets the second go on.
  if begin "RAWARRAY two runs on one output spelled two ways on Windows"; then
  truncate -s 100000000 big; good RAWARRAY small; mkdir sub
  listing14 RAWARRAY >listing
  for spelling in "Z:${W//\//\\}\\OUT" 'sub\..\out.'; do
    rm -f out
    "${WRAP[@]}" "$BIN/RAWARRAY$SUFFIX" big out >"$ROOT/first" 2>&1 </dev/null &
    first=$!
    await 60 "no listing begun in out" test -s out || { kill -KILL "$first"; wait "$first"; break; }
    kill -STOP "$first"
    : >"$ROOT/stdout"
    "${WRAP[@]}" "$BIN/RAWARRAY$SUFFIX" small "$spelling" >"$ROOT/stdout" 2>&1 </dev/null &
    second=$!
    await 60 "$spelling: no banner on the console" banner "$ROOT/stdout"
    sleep 1
    kill -0 "$second" 2>/dev/null || fail "$spelling: the second run did not wait: $(tr -d '\r' <"$ROOT/stdout" | tail -1)"
    kill -CONT "$first"
    ends "$first" 120; wait "$first"; got=$?
    ends "$second" 120; wait "$second"; GOT=$?
    [ "$got" = 0 ] || fail "$spelling: the first run's exit status $got"
    [ "$GOT" = 0 ] || fail "$spelling: the second run's exit status $GOT"
    same out listing
    [ "$CASEOK" = 1 ] || break
  done
  end
  fi

  # A run ended from outside, with no word to the program: under wine by a
  # Unix signal to the process (a terminal closed is SIGHUP, Ctrl+\ is
  # SIGQUIT), or by TerminateProcess from another program. The output,
  # marked for deletion until it is whole, goes with the process's last
  # handle, a new one and one this run has cut alike. wine decides the
  # status after SIGQUIT (0 under wine 8); the others end the process by
  # their default action. A round in which the listing was done before
  # the end came is run again, up to 3 times.
  if begin "RAWARRAY ended from outside on Windows"; then
  truncate -s 200000000 in
  longer() { [ "$(stat -c %s "$1" 2>/dev/null || echo 0)" -gt "$2" ]; }
  for way in QUIT TERM HUP ALRM KILL terminate; do
    for existing in '' 1; do
      for round in 1 2 3; do
        rm -f out; [ -n "$existing" ] && echo keep >out
        if [ "$way" = terminate ]; then
          timeout 120 "${WRAP[@]}" "$BINLIST_WSPAWN" terminate out "$BIN/RAWARRAY$SUFFIX" in out \
            >"$ROOT/stdout" 2>"$ROOT/stderr" </dev/null
          got=$? want=9
        else
          "${WRAP[@]}" "$BIN/RAWARRAY$SUFFIX" in out >"$ROOT/stdout" 2>"$ROOT/stderr" </dev/null &
          pid=$!
          # Once the output holds part of the listing: a file that was
          # there first holds "keep", 5 bytes.
          await 60 "$way: no listing begun in out" longer out 5 ||
            { kill -KILL "$pid"; wait "$pid"; break; }
          kill -"$way" "$pid"
          # The shell's word of a job ended by a signal is not the case's.
          { ends "$pid" 60; wait "$pid"; } 2>/dev/null
          got=$? want=$((128 + $(kill -l "$way")))
          [ "$way" = QUIT ] && want=$got
        fi
        [ "$got" = 0 ] && grep -q Ready "$ROOT/stdout" && [ "$round" -lt 3 ] && continue
        [ "$got" = "$want" ] || fail "$way${existing:+, an existing output}: exit status $got, want $want"
        console - | cmp -s - "$ROOT/stdout" || fail "$way: console: $(cat -A "$ROOT/stdout")"
        absent out
        break
      done
    done
  done
  end
  fi

  # Ctrl+Break, sent to the console's programs by another of them: as
  # Ctrl+C. wine 8 cannot send it (GenerateConsoleCtrlEvent fails); wine 10
  # sends it, but ends each program of the console with status 0, calling
  # none of their handlers, which a probe tells first.
  if begin "RAWARRAY Ctrl+Break on Windows"; then
  if ! command -v script >/dev/null; then
    skip_case "no script(1) to give the programs a console"
  elif SHELL=/bin/bash timeout 120 script -qfec "$(printf '%q ' "${WRAP[@]}" "$BINLIST_WSPAWN" breaks)" \
         /dev/null </dev/null >/dev/null
       heard=$?; [ "$heard" != 6 ] && [ "$heard" != 5 ]; then
    skip_case "this wine's Ctrl+Break calls no program's handler (the probe's exit status $heard)"
  else
    truncate -s 200000000 in
    SHELL=/bin/bash timeout 120 script -qfec "$(printf '%q ' "${WRAP[@]}" "$BINLIST_WSPAWN" break out \
      "$BIN/RAWARRAY$SUFFIX" in out)" /dev/null </dev/null >typed
    got=$?
    if [ "$got" = 5 ]; then
      skip_case "this wine cannot send Ctrl+Break (GenerateConsoleCtrlEvent fails)"
    else
      [ "$got" = $((0xC000013A & 255)) ] || fail "exit status $got, want $((0xC000013A & 255))"
      tr -d '\r' <typed | grep -q Ready && fail "Ready!!! on the console"
      absent out
      end
    fi
  fi
  fi

  # While the output is written, another program's open of it for reading
  # fails; the run is then ended by Ctrl+C. A kept listing reads.
  if begin "RAWARRAY output read by another program on Windows"; then
  truncate -s 200000000 in
  "${WRAP[@]}" "$BIN/RAWARRAY$SUFFIX" in out >"$ROOT/stdout" 2>"$ROOT/stderr" </dev/null &
  pid=$!
  if await 60 "no listing begun in out" test -s out; then
    timeout 60 "${WRAP[@]}" "$BINLIST_WSPAWN" read out </dev/null
    read=$?
    kill -INT "$pid"
    ends "$pid" 60
    wait "$pid"
    got=$?
    # Where the listing was done before the read came, the read proves
    # nothing.
    [ "$got" = 0 ] || [ "$read" = 1 ] || fail "read while it was written"
  else kill -KILL "$pid"; wait "$pid"; fi
  good RAWARRAY in
  run 0 "Ready!!!" RAWARRAY in out
  timeout 60 "${WRAP[@]}" "$BINLIST_WSPAWN" read out </dev/null || fail "the kept listing does not read"
  end
  fi

  # Ctrl+C at the moment the listing is whole (a 14-byte input is listed
  # in one write): either the run is interrupted, and nothing is left, or
  # the listing is kept, and the status is 0 whatever is left of the
  # console line; never Ready!!! with the status of an interrupted run,
  # nor a listing kept with it.
  if begin "RAWARRAY Ctrl+C as the output is kept on Windows"; then
  good RAWARRAY in; listing14 RAWARRAY >listing
  rounds=0 interrupted=0
  while [ "$rounds" -lt 20 ]; do
    rounds=$((rounds + 1))
    rm -f out
    "${WRAP[@]}" "$BIN/RAWARRAY$SUFFIX" in out >"$ROOT/stdout" 2>"$ROOT/stderr" </dev/null &
    pid=$!
    looks=0
    while [ ! -s out ] && [ "$((looks += 1))" -lt 5000000 ]; do :; done
    kill -INT "$pid" 2>/dev/null
    ends "$pid" 30
    wait "$pid"
    got=$?
    case $got in
      0) same out listing ;;
      $((0xC000013A & 255))) interrupted=$((interrupted + 1))
        grep -q Ready "$ROOT/stdout" && fail "round $rounds: Ready!!!, then exit status $got"
        absent out ;;
      *) fail "round $rounds: exit status $got" ;;
    esac
    [ "$CASEOK" = 1 ] || break
  done
  echo "  $interrupted of $rounds rounds interrupted"
  end
  fi
fi

finish
