# Sourced by the scripts. need COMMAND PACKAGE and need_file FILE PACKAGE
# make sure a command or a file is there, installing Debian's PACKAGE when
# it is missing and the script runs as root; otherwise they stop with a
# message naming the package.
install_package() {
  if [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null 2>&1; then
    echo "installing $1"
    if [ -z "${BINLIST_APT_UPDATED:-}" ]; then
      apt-get update -qq >/dev/null && BINLIST_APT_UPDATED=1
    fi
    # shellcheck disable=SC2086
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $1 >/dev/null
  fi
}

need() {
  command -v "$1" >/dev/null 2>&1 && return 0
  install_package "$2"
  command -v "$1" >/dev/null 2>&1 && return 0
  echo "$1 is missing: install the Debian package $2 (apt-get install $2)" >&2
  exit 1
}

# What every build needs.
need_build_tools() {
  need cmake cmake
  need ninja ninja-build
  need c++ g++
}

need_file() {
  [ -e "$1" ] && return 0
  install_package "$2"
  [ -e "$1" ] && return 0
  echo "$1 is missing: install the Debian package $2 (apt-get install $2)" >&2
  exit 1
}
