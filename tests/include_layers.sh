#!/usr/bin/env bash
# Every include under src/ runs downward, and no two units include each other
# through any chain: entry point and shell, effects, images and music,
# display, shared services, platform. The embedded assets sit beside the
# layers that read them; the platform's implementations (src/backends/) are
# reached only from the entry points, and only they name SDL, OpenGL or
# libxmp. The check runs on the tree given, then on small broken trees to
# show that it fails them.
set -uo pipefail

# What the files of each folder may include, first match wins: the folder
# pattern, then the folders it may reach.
layer_rules='
app/main*     app platform backends backends/*
app/*         app effects images music display base platform
effects/*     effects images music display base platform assets
images/*      images display base platform assets
music/*       music display base platform assets
display/*     display base platform
base/*        base platform
assets/*      assets
backends/sdl/* backends/sdl backends/gl backends platform
backends/web/* backends/web backends/gl backends platform
backends/*/*  OWN backends platform
backends/*    backends platform
platform/*    platform
'

# The system headers of the implementations, and the folders that may use them.
system_rules='
SDL2/*        backends/sdl
epoxy/*       backends/gl
GL/*          backends/gl
GLES3/*       backends/gl
xmp.h         backends/xmp
emscripten*   backends/web backends/xmp app
windows.h     platform backends backends/*
d3d8.h        platform backends/*
'

# The folders a file may include from; empty when no rule covers it.
allowed_folders() {
  local file="$1" pattern folders
  while read -r pattern folders; do
    [ -n "$pattern" ] || continue
    # shellcheck disable=SC2053  # the pattern is a glob on purpose
    if [[ "$file" == $pattern ]]; then
      echo "${folders//OWN/${file%/*}}"
      return
    fi
  done <<<"$layer_rules"
}

# True when the folder is one of the space-separated globs.
folder_in() {
  local folder="$1" glob
  for glob in $2; do
    # shellcheck disable=SC2053
    [[ "$folder" == $glob ]] && return 0
  done
  return 1
}

# Prints every fault in the tree under $1 and returns non-zero if there was one.
check_tree() {
  local root="$1" faults=0 edges file allowed line target folder glob users from to
  edges=$(mktemp)
  while IFS= read -r file; do
    allowed=$(allowed_folders "$file")
    if [ -z "$allowed" ]; then
      echo "$file: no layer for this folder"
      faults=1
      continue
    fi
    while IFS= read -r line; do
      if [[ "$line" =~ ^#include\ \"([^\"]+)\" ]]; then
        target="${BASH_REMATCH[1]}"
        if [ ! -f "$root/$target" ]; then
          echo "$file: includes \"$target\", which is not a file under src/"
          faults=1
          continue
        fi
        folder="${target%/*}"
        if ! folder_in "$folder" "$allowed"; then
          echo "$file: includes \"$target\" upward or across (${file%/*} may include $allowed)"
          faults=1
        fi
        # One unit is a header, its source and its test hooks (x_testing.h);
        # a unit including itself is no edge.
        from="${file%.*}" to="${target%.*}"
        from="${from%_testing}" to="${to%_testing}"
        [ "$from" != "$to" ] && echo "$from $to" >>"$edges"
      elif [[ "$line" =~ ^#include\ \<([^\>]+)\> ]]; then
        target="${BASH_REMATCH[1]}"
        while read -r glob users; do
          # shellcheck disable=SC2053
          if [ -n "$glob" ] && [[ "$target" == $glob ]] && ! folder_in "${file%/*}" "$users"; then
            echo "$file: includes <$target>, which only $users may use"
            faults=1
          fi
        done <<<"$system_rules"
      fi
    done <"$root/$file"
  done < <(cd "$root" && find . -name '*.h' -o -name '*.cpp' | sed 's|^\./||' | sort)

  local loop
  if ! loop=$(tsort "$edges" 2>&1 >/dev/null); then
    echo "units that include each other in a circle:"
    echo "$loop" | grep -v 'input contains a loop' | sed 's|^tsort: |  |'
    faults=1
  fi
  rm -f "$edges"
  return "$faults"
}

if ! check_tree "$1"; then
  echo "FAIL: the includes under $1 break the layers"
  exit 1
fi

# Each broken tree: the files it holds (path, then what it includes), and a
# line the check must print about it.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
status=0
expect_fault() {
  local name="$1" expected="$2" tree="$scratch/$1" output
  shift 2
  mkdir -p "$tree"
  while [ $# -gt 0 ]; do
    mkdir -p "$tree/$(dirname "$1")"
    printf '%b\n' "$2" >"$tree/$1"
    shift 2
  done
  if output=$(check_tree "$tree"); then
    echo "FAIL: $name passed the check"
    status=1
  elif ! grep -qF -- "$expected" <<<"$output"; then
    echo "FAIL: $name: expected \"$expected\" in:"
    echo "$output"
    status=1
  fi
}

expect_fault "effect including the shell" 'effects/glow.cpp: includes "app/shell.h" upward' \
  app/shell.h '' effects/glow.cpp '#include "app/shell.h"'
expect_fault "shell including an implementation" 'app/shell.cpp: includes "backends/gl/gl.h" upward' \
  backends/gl/gl.h '' app/shell.cpp '#include "backends/gl/gl.h"'
expect_fault "platform reaching up into the show" 'platform/win32.cpp: includes "display/device.h" upward' \
  display/device.h '' platform/win32.cpp '#include "display/device.h"'
expect_fault "an interface naming its implementation" 'platform/d3d8.cpp: includes "backends/gl/gl.h" upward' \
  backends/gl/gl.h '' platform/d3d8.cpp '#include "backends/gl/gl.h"'
expect_fault "a backend reaching into another" 'backends/xmp/player.cpp: includes "backends/sdl/host.h" upward' \
  backends/sdl/host.h '' backends/xmp/player.cpp '#include "backends/sdl/host.h"'
expect_fault "two units of one layer in a circle" 'display/device' \
  display/device.h '#include "display/states.h"' display/states.h '' display/states.cpp '#include "display/device.h"'
expect_fault "the display naming SDL" 'display/device.cpp: includes <SDL2/SDL.h>' \
  display/device.cpp '#include <SDL2/SDL.h>'
expect_fault "a folder with no layer" 'tools/x.h: no layer' tools/x.h ''
exit "$status"
