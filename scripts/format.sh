#!/usr/bin/env bash
# SPDX-License-Identifier: Zlib
# Formats the project's C and C++ files by its .clang-format, with Debian's
# clang-format 14:
#   scripts/format.sh           formats them in place
#   scripts/format.sh --check   changes nothing; names each file and line that
#                               the format would change, and fails if there is one
# The files are those of the checkout (new ones too, not those git ignores);
# the tables in src/assets/ are generated and kept as their generators write
# them. ./test.sh runs the check (the test clang_format).
set -euo pipefail
cd "$(dirname "$0")/.."

usage() { echo "usage: $0 [--check]" >&2; exit 2; }
check=0
case "${1:-}" in
  "") ;;
  --check) check=1 ;;
  *) usage ;;
esac
[ $# -le 1 ] || usage

clang_format=clang-format-14
command -v "$clang_format" > /dev/null || { echo "format.sh: no $clang_format: scripts/deps.sh test installs it" >&2; exit 1; }

# The C and C++ files of the project, one a line.
source_files() {
  if git rev-parse --is-inside-work-tree > /dev/null 2>&1; then
    git ls-files --cached --others --exclude-standard -- '*.c' '*.cpp' '*.h'
  else
    find . \( -path ./build -o -path ./dist -o -path ./.git \) -prune -o -type f \
      \( -name '*.c' -o -name '*.cpp' -o -name '*.h' \) -print | sed 's|^\./||'
  fi | grep -v '^src/assets/' | sort -u | while read -r file; do
    [ ! -f "$file" ] || echo "$file"
  done
}

mapfile -t files < <(source_files)
[ ${#files[@]} -gt 0 ] || { echo "format.sh: no C or C++ files found" >&2; exit 1; }
if [ $check = 0 ]; then
  "$clang_format" --style=file -i "${files[@]}"
  exit 0
fi

# clang-format names each place as FILE:LINE:COLUMN, with the line below it.
if report=$("$clang_format" --style=file --dry-run --Werror "${files[@]}" 2>&1); then
  echo "${#files[@]} files as .clang-format has them"
  exit 0
fi
echo "$report"
mapfile -t faulty < <(sed -n 's/^\(.*\):[0-9]*:[0-9]*: error: code should be clang-formatted.*/\1/p' <<< "$report" | sort -u)
echo
echo "${#faulty[@]} of ${#files[@]} files differ from .clang-format (scripts/format.sh formats them):"
printf '  %s\n' "${faulty[@]}"
exit 1
