#!/usr/bin/env bash
# Checks that every C++ source and header of the repository follows
# .clang-format (Debian 12's clang-format 14 and Debian 13's 19 read it
# alike on this tree: it avoids `struct T name {}`, which they place
# differently): names each place that does not, and fails. With --fix,
# formats those files in place instead.
set -euo pipefail
cd "$(dirname "$0")/.."
format=${CLANG_FORMAT:-clang-format}
# The files git has; outside a checkout, those of the tree but the builds.
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  mapfile -t files < <(git ls-files -- '*.cpp' '*.hpp')
else
  mapfile -t files < <(find . -path ./build -prune -o -type f \( -name '*.cpp' -o -name '*.hpp' \) -print | sort)
fi
if [ "${1:-}" = --fix ]; then
  "$format" -i -- "${files[@]}"
  exit 0
fi
if ! "$format" --dry-run --Werror -- "${files[@]}"; then
  echo "format-check: not as .clang-format has it; scripts/format-check.sh --fix formats them" >&2
  exit 1
fi
