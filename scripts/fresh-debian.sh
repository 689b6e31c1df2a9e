#!/usr/bin/env bash
# Tries the README's commands as a newcomer would, on a fresh Debian: a
# minbase chroot made with debootstrap from the mirror this machine's apt
# is configured with, with git alone added, the project cloned into it
# (the branch checked out here, as committed), and the commands run as
# root and as a user, both without LANG or LC_ALL. At the end it prints
# the figures the documents give: packages, their installed size, the
# downloads left in apt's cache, the chroot's disk, and each command's
# time and outcome, with the machine's cores and load.
#
# Not part of scripts/test.sh: a run downloads up to 1.7 GB and fills up
# to 14 GiB (docs/testing.md has the figures of each release). Run as root; the chroot and its logs go below DIR (default
# build/fresh-debian/ of this tree), never anywhere else. The minbase
# tree is made once per release and copied for each run.
#
# The user's last run of scripts/test.sh is pinned to the cores
# BINLIST_FRESH_CPUS (0,1), as on a machine of two.
#
# Usage: scripts/fresh-debian.sh bookworm|trixie [DIR]
set -euo pipefail
cpus=${BINLIST_FRESH_CPUS:-0,1}
usage() { echo "usage: $0 bookworm|trixie [DIR]" >&2; exit 2; }
[ $# -ge 1 ] && [ $# -le 2 ] || usage
suite=$1
case $suite in bookworm | trixie) ;; *) usage ;; esac
[ "$(id -u)" = 0 ] || { echo "$0: debootstrap and chroot need root" >&2; exit 1; }
top=$(cd "$(dirname "$0")/.." && pwd -P)
dir=${2:-$top/build/fresh-debian}
mkdir -p "$dir"
dir=$(cd "$dir" && pwd -P)
[ "$dir" != / ] || { echo "$0: not in /" >&2; exit 1; }
for tool in debootstrap unshare flock chroot git timeout; do
  command -v "$tool" >/dev/null || { echo "$0: $tool is needed (apt-get install -y debootstrap git)" >&2; exit 1; }
done

# Everything mounted for the chroot lives in a mount namespace of its
# own, which ends with the script: the machine's mounts never see them.
# unshare runs the script again in the same process, handing it the
# namespace it was started in: the script is in a namespace of its own
# once it is in another one than that. Only the script's own namespace is
# read, so any caller will do, a detached shell whose parent is PID 1 too.
namespace=$(readlink /proc/self/ns/mnt) ||
  { echo "$0: cannot tell its own mount namespace" >&2; exit 1; }
if [ "${BINLIST_FRESH_STARTED_IN:-}" = "" ] || [ "$namespace" = "$BINLIST_FRESH_STARTED_IN" ]; then
  BINLIST_FRESH_STARTED_IN=$namespace exec unshare --mount --propagation private "$0" "$@"
fi
unset BINLIST_FRESH_STARTED_IN
# One run at a time for a release: a second would remove the first's tree.
exec 9>"$dir/$suite.lock"
flock -n 9 || { echo "$0: a run for $suite is going on in $dir" >&2; exit 1; }

# The Debian mirror and the security mirror of this machine's apt
# sources, one-line or deb822.
sources() {
  {
    cat /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null |
      awk '$1 == "deb" { i = 2; if ($2 ~ /^\[/) while ($i !~ /\]$/) i++; if ($2 ~ /^\[/) i++
                         print $i, $(i + 1) }'
    for f in /etc/apt/sources.list.d/*.sources; do
      [ -f "$f" ] || continue
      awk 'BEGIN { RS = ""; FS = "\n" }
           { types = uris = suites = ""; enabled = 1
             for (k = 1; k <= NF; k++) {
               if ($k ~ /^Types:/) types = $k
               if ($k ~ /^URIs:/) { uris = $k; sub(/^URIs: */, "", uris) }
               if ($k ~ /^Suites:/) { suites = $k; sub(/^Suites: */, "", suites) }
               if ($k ~ /^Enabled: *no/) enabled = 0
             }
             split(uris, u, " "); split(suites, s, " ")
             if (enabled && types ~ /(^| )deb( |$)/) print u[1], s[1] }' "$f"
    done
  } | awk '$1 ~ /^(https?|ftp):/'
}
mirror=$(sources | awk '$2 !~ /-security$/ { print $1; exit }')
security=$(sources | awk '$2 ~ /-security$/ { print $1; exit }')
[ -n "$mirror" ] || { echo "$0: no Debian mirror in /etc/apt/sources.list*" >&2; exit 1; }

logs=$dir/$suite-logs
base=$dir/$suite-base
root=$dir/$suite
rm -rf "$logs"
mkdir -p "$logs"
results=$logs/results
: >"$results"
started=$(date -u '+%Y-%m-%d %H:%M UTC')
load_start=$(cut -d' ' -f1-3 /proc/loadavg)

# The minbase tree with git, once per release.
if [ ! -f "$base/.complete" ]; then
  rm -rf "$base"
  echo "== debootstrap $suite (minbase, git) into $base"
  t=$SECONDS
  if ! timeout 3600 debootstrap --variant=minbase --include=git "$suite" "$base" "$mirror" \
       >"$logs/debootstrap.log" 2>&1; then
    tail -20 "$logs/debootstrap.log"; echo "$0: debootstrap failed" >&2; exit 1
  fi
  echo "== debootstrap done in $((SECONDS - t)) s"
  touch "$base/.complete"
fi
rm -rf "$root"
cp -a "$base" "$root"
rm -f "$root/.complete"

# apt as on a Debian system just installed: the release, its updates and
# its security updates; this machine's own Acquire settings; its resolver.
{
  echo "deb $mirror $suite main"
  echo "deb $mirror $suite-updates main"
  [ -z "$security" ] || echo "deb $security $suite-security main"
} >"$root/etc/apt/sources.list"
for f in /etc/apt/apt.conf.d/*; do
  [ -f "$f" ] && grep -q '^Acquire::' "$f" && grep '^Acquire::' "$f" >>"$root/etc/apt/apt.conf.d/90machine"
done
cp /etc/resolv.conf "$root/etc/resolv.conf"
# This machine's own certificate authorities, and npm's setting that names
# the bundle made of them, so that a registry reached through this
# machine's network is trusted in the chroot as it is here; Debian's
# ca-certificates takes them in when it is installed.
for f in /usr/local/share/ca-certificates/*.crt; do
  [ -f "$f" ] || continue
  mkdir -p "$root/usr/local/share/ca-certificates"
  cp "$f" "$root/usr/local/share/ca-certificates/"
done
if [ -f /etc/npmrc ]; then grep '^cafile=' /etc/npmrc >>"$root/etc/npmrc" || true; fi

mounted=()
# On the way out, a run that is cut short (a signal, a time-out) leaves
# nothing running in the chroot: every process whose root it is ends
# first, then the mounts go.
stop_chroot() {
  local p
  for p in /proc/[0-9]*; do
    [ "$(readlink "$p/root" 2>/dev/null)" = "$root" ] && kill -KILL "${p#/proc/}" 2>/dev/null
  done
  return 0
}
unmount() {
  local k
  stop_chroot; sleep 1; stop_chroot
  for ((k = ${#mounted[@]} - 1; k >= 0; k--)); do umount "${mounted[k]}" 2>/dev/null || umount -l "${mounted[k]}"; done
  mounted=()
}
trap unmount EXIT
on() { mount "$@"; mounted+=("${*: -1}"); }
on -t proc proc "$root/proc"
on -t sysfs sysfs "$root/sys"
on --bind /dev "$root/dev"
on --bind /dev/pts "$root/dev/pts"
on -t tmpfs -o mode=1777 shm "$root/dev/shm"
[ ! -x "$root/usr/sbin/update-ca-certificates" ] || chroot "$root" update-ca-certificates >/dev/null

user=newcomer
chroot "$root" useradd -m -s /bin/bash "$user"
branch=$(git -c safe.directory='*' -C "$top" rev-parse --abbrev-ref HEAD)
commit=$(git -c safe.directory='*' -C "$top" rev-parse --short HEAD)
for home in root "home/$user"; do
  timeout 600 git -c safe.directory='*' clone -q --no-hardlinks --branch "$branch" "$top" "$root/$home/binlist"
done
chroot "$root" chown -R "$user:$user" "/home/$user/binlist"

# The README's code block that follows <!-- readme-test: NAME -->.
readme() {
  awk -v name="$1" -f "$top/scripts/snippet.awk" "$root/root/binlist/README.md"
}

# figures WHEN: the packages installed, their size, apt's cache, the
# chroot's disk and root's build/, as a line of the results.
figures() {
  local packages kib cache disk build=0
  packages=$(chroot "$root" dpkg-query -W -f '${db:Status-Abbrev}\n' | grep -c '^ii')
  kib=$(chroot "$root" dpkg-query -W -f '${db:Status-Abbrev} ${Installed-Size}\n' |
        awk '$1 == "ii" { s += $2 } END { print s + 0 }')
  cache=$(du -sb "$root/var/cache/apt/archives" | cut -f1)
  disk=$(du -sxb "$root" | cut -f1)
  [ ! -d "$root/root/binlist/build" ] || build=$(du -sxb "$root/root/binlist/build" | cut -f1)
  printf 'figures %s: %s packages, %s installed, %s of downloads in apt cache, %s of disk, %s in build/\n' \
    "$1" "$packages" "$(numfmt --to=iec-i --suffix=B $((kib * 1024)))" "$(numfmt --to=si --suffix=B "$cache")" \
    "$(numfmt --to=iec-i --suffix=B "$disk")" "$(numfmt --to=iec-i --suffix=B "$build")" | tee -a "$results"
}

# run WHO EXPECTED NAME COMMAND: runs COMMAND with bash in the clone of
# WHO (root or the user), with no locale and nothing else of this
# environment, bounded to 90 minutes; notes its time and exit status.
n=0
failures=0
last_log=''
run() {
  local who=$1 expected=$2 name=$3 command=$4 home log t status spec=() slug
  n=$((n + 1))
  slug=${name//[^A-Za-z0-9]/-}
  log=$logs/$(printf '%02d' "$n")-$who-${slug:0:60}.log
  last_log=$log
  if [ "$who" = root ]; then home=/root; else home=/home/$user; spec=(--userspec="$user:$user"); fi
  echo "== $who: $name"
  touch "$logs/mark"
  t=$SECONDS
  set +e
  timeout -k 30 5400 chroot "${spec[@]}" "$root" env -i HOME="$home" USER="$who" LOGNAME="$who" \
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin TERM=dumb \
    bash -c "cd ~/binlist && $command" </dev/null >"$log" 2>&1
  status=$?
  set -e
  t=$((SECONDS - t))
  local verdict=ok
  [ "$status" = "$expected" ] || { verdict=FAILED; failures=$((failures + 1)); tail -15 "$log"; }
  printf '%-6s %-9s %3d min %02d s  exit %s (wanted %s)  load %s  %s\n' "$verdict" "$who" \
    $((t / 60)) $((t % 60)) "$status" "$expected" "$(cut -d' ' -f1 /proc/loadavg)" "$name" | tee -a "$results"
}
# leftovers WHO: what the last command left in WHO's home, outside the
# clone and ~/.local (the README's install), and in /tmp, as a line of
# the results.
leftovers() {
  local home=$root/root left
  [ "$1" = root ] || home=$root/home/$user
  left=$(find "$home" "$root/tmp" -mindepth 1 -maxdepth 2 -newer "$logs/mark" \
           ! -path "$home/binlist*" ! -path "$home/.local*" 2>/dev/null | sed "s|^$root||" | tr '\n' ' ')
  echo "left by $1 in the home directory and /tmp: ${left:-nothing}" | tee -a "$results"
}
# The apt-get line that the last log gave, which a user is told to run.
told() { sed -n 's/^  apt-get install -y //p' "$last_log"; }

figures "minbase and git"
# A user first, with nothing installed: each script names what it needs
# in one apt-get line, which apt, asked to simulate it, can carry out.
run root 0 "apt-get update" "apt-get update -qq"
run "$user" 1 "scripts/demo.sh without the tools" "scripts/demo.sh"
line=$(told)
run root 0 "the line demo.sh gave, simulated: $line" "apt-get install -s -y $line"
run "$user" 1 "scripts/test.sh without the tools" "scripts/test.sh"
line=$(told)
run root 0 "the line test.sh gave, simulated" "apt-get install -s -y $line"
# Then root, as the README has it: the demo, the install and man, the
# whole test run.
run root 0 "scripts/demo.sh" "scripts/demo.sh"
figures "after the demo"
install=$(readme readme/install)
# RAWARRAY without arguments gives its usage line and exits with 2.
usage_and_man="status=0; RAWARRAY >/dev/null || status=\$?; [ \$status = 2 ]; man RAWARRAY | grep -q 'EXIT STATUS'"
run root 0 "the README's install, then RAWARRAY and man RAWARRAY" \
  "set -e; $install
   DEBIAN_FRONTEND=noninteractive apt-get install -y -qq man-db >/dev/null; $usage_and_man"
run root 0 "scripts/test.sh" "scripts/test.sh"
leftovers root
figures "after the tests"
# Then the user, with the tools root installed.
run "$user" 0 "the README's install, then RAWARRAY and man RAWARRAY" "set -e; $install
  $usage_and_man"
run "$user" 0 "the README's quick check" "$(readme readme/light-run)"
run "$user" 0 "scripts/test.sh on the cores $cpus" "taskset -c $cpus scripts/test.sh"
leftovers "$user"

echo
echo "== in all $((SECONDS / 60)) min $((SECONDS % 60)) s"
echo "== Debian $suite ($(cat "$root/etc/debian_version")), binlist $branch at $commit, started $started"
echo "   on $(nproc) cores ($(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//')), load $load_start at the start, $(cut -d' ' -f1-3 /proc/loadavg) at the end"
cat "$results"
echo "   logs: $logs"
[ "$failures" = 0 ]
