#!/usr/bin/env bash
# SPDX-License-Identifier: Zlib
# The project's shell scripts, as shellcheck finds them: nothing to say of
# any. They are the .sh files and those whose first line names sh or bash, in
# the checkout ROOT (new ones too, not those git ignores). The files a script
# sources are followed, from ROOT, as the scripts' source= directives name them.
#   tests/shell_scripts.sh ROOT
set -uo pipefail
cd "$1" || exit 1
command -v shellcheck > /dev/null || { echo "FAIL: no shellcheck: scripts/deps.sh test installs it"; exit 1; }

candidates() {
  if git rev-parse --is-inside-work-tree > /dev/null 2>&1; then
    git ls-files --cached --others --exclude-standard
  else
    find . \( -path ./build -o -path ./dist -o -path ./.git \) -prune -o -type f -print | sed 's|^\./||'
  fi
}

scripts=()
while read -r file; do
  [ -f "$file" ] || continue
  case "$file" in
    *.sh) scripts+=("$file") ;;
    *) head -n 1 "$file" | grep -Eq '^#!.*[/ ](ba)?sh$' && scripts+=("$file") ;;
  esac
done < <(candidates | sort -u)
[ ${#scripts[@]} -gt 0 ] || { echo "FAIL: no shell scripts in $PWD"; exit 1; }

# One line for each finding: FILE:LINE:COLUMN: level: what [SC code].
if ! report=$(shellcheck --external-sources --format=gcc "${scripts[@]}" 2>&1); then
  echo "$report"
  echo
  echo "FAIL: shellcheck finds faults in $(cut -d: -f1 <<< "$report" | sort -u | wc -l) of ${#scripts[@]} shell scripts"
  exit 1
fi
echo "${#scripts[@]} shell scripts, none with a finding of shellcheck's"
