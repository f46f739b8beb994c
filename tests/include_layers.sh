#!/usr/bin/env bash
# SPDX-License-Identifier: Zlib
# Every include runs downward, and no two units include each other through
# any chain. Under src/: entry point and shell, effects, images and music,
# display, shared services, platform. The embedded assets sit beside the
# layers that read them; the platform's implementations (src/backends/) are
# reached only from the entry points, and only they name SDL, OpenGL or
# libxmp. Under tools/, the capture's three parts: its command line (with
# the page's entry, which puts the browser's host together), the encoders,
# which reach no system the show runs on, and the core; beside them the
# tools' shared helpers. The check runs on the trees given, then on small
# broken trees to show that it fails them.
#   tests/include_layers.sh SRC_DIR [TOOLS_DIR]
set -uo pipefail

# What the files of each folder may include, first match wins: the folder
# pattern, then the folders it may reach.
src_layer_rules='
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
src_system_rules='
SDL2/*        backends/sdl
epoxy/*       backends/gl
GL/*          backends/gl
GLES3/*       backends/gl
xmp.h         backends/xmp
emscripten*   backends/web backends/xmp app
windows.h     platform backends backends/*
d3d8.h        platform backends/*
'

# The same for tools/: its own folders by their paths there, the show's as
# src/ and the folder under it. The command line reaches everything below it;
# the encoders reach the core, never the systems the show runs on; the core
# reaches the show's entry, the platform and its implementations.
tools_layer_rules='
capture/cli/*      capture/cli capture/encoders capture/core common src/app src/platform src/backends src/backends/*
capture/encoders/* capture/encoders capture/core common src/platform src/music
capture/core/*     capture/core src/app src/base src/platform src/backends src/backends/*
common/*           common
crosscheck/*       crosscheck common
assetgen/*/*       OWN assetgen/glyphs src/assets
'

tools_system_rules='
windows.h       capture/core capture/encoders
shellapi.h      capture/core
d3d8.h          capture/core
SDL2/*          capture/core
emscripten*     capture/cli
libav*/*        capture/encoders
libswresample/* capture/encoders
libdeflate.h    capture/encoders
'

# Where a tree's quoted includes are looked for, besides the including file's
# folder and the tree's top: folders of the tree, and trees outside it
# (NAME=DIR), whose files are named NAME/path.
src_include_folders=''
tools_include_folders='capture common assetgen/glyphs'

# The folders a file may include from, by the rules given; empty when no
# rule covers it.
allowed_folders() {
  local file="$1" rules="$2" pattern folders
  while read -r pattern folders; do
    [ -n "$pattern" ] || continue
    # shellcheck disable=SC2053  # the pattern is a glob on purpose
    if [[ "$file" == $pattern ]]; then
      echo "${folders//OWN/${file%/*}}"
      return
    fi
  done <<<"$rules"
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

# Where the include of target from file leads, as the compiler looks: the
# file's folder, the tree's top, its include folders, then the trees outside
# it. Prints the path (NAME/path outside the tree), or nothing.
resolve_include() {
  local root="$1" file="$2" target="$3" folders="$4" outside="$5" folder tree here
  here=$(dirname "$file")
  if [ -f "$root/$here/$target" ]; then
    realpath -m --relative-to="$root" "$root/$here/$target"
    return
  fi
  for folder in . $folders; do
    if [ -f "$root/$folder/$target" ]; then
      realpath -m --relative-to="$root" "$root/$folder/$target"
      return
    fi
  done
  for tree in $outside; do
    if [ -f "${tree#*=}/$target" ]; then
      echo "${tree%%=*}/$target"
      return
    fi
  done
}

# check_tree ROOT LAYER_RULES SYSTEM_RULES [INCLUDE_FOLDERS [OUTSIDE]]: prints
# every fault in the tree under ROOT and returns non-zero if there was one.
check_tree() {
  local root="$1" rules="$2" system="$3" folders="${4:-}" outside="${5:-}"
  local faults=0 edges file allowed line target resolved folder glob users from to
  edges=$(mktemp)
  while IFS= read -r file; do
    allowed=$(allowed_folders "$file" "$rules")
    if [ -z "$allowed" ]; then
      echo "$file: no layer for this folder"
      faults=1
      continue
    fi
    while IFS= read -r line; do
      if [[ "$line" =~ ^#include\ \"([^\"]+)\" ]]; then
        target="${BASH_REMATCH[1]}"
        resolved=$(resolve_include "$root" "$file" "$target" "$folders" "$outside")
        if [ -z "$resolved" ]; then
          echo "$file: includes \"$target\", which is not a file under $root or what it may reach"
          faults=1
          continue
        fi
        folder="${resolved%/*}"
        [ "$folder" != "$resolved" ] || folder=.
        if ! folder_in "$folder" "$allowed"; then
          echo "$file: includes \"$target\" upward or across (${file%/*} may include $allowed)"
          faults=1
        fi
        # Only units of this tree make circles. One unit is a header, its
        # source and its test hooks (x_testing.h); a unit including itself
        # is no edge.
        if [ -f "$root/$resolved" ]; then
          from="${file%.*}" to="${resolved%.*}"
          from="${from%_testing}" to="${to%_testing}"
          [ "$from" != "$to" ] && echo "$from $to" >>"$edges"
        fi
      elif [[ "$line" =~ ^#include\ \<([^\>]+)\> ]]; then
        target="${BASH_REMATCH[1]}"
        while read -r glob users; do
          # shellcheck disable=SC2053
          if [ -n "$glob" ] && [[ "$target" == $glob ]] && ! folder_in "${file%/*}" "$users"; then
            echo "$file: includes <$target>, which only $users may use"
            faults=1
          fi
        done <<<"$system"
      fi
    done <"$root/$file"
  done < <(cd "$root" && find . \( -name '*.h' -o -name '*.cpp' -o -name '*.c' \) | sed 's|^\./||' | sort)

  local loop
  if ! loop=$(tsort "$edges" 2>&1 >/dev/null); then
    echo "units that include each other in a circle:"
    echo "$loop" | grep -v 'input contains a loop' | sed 's|^tsort: |  |'
    faults=1
  fi
  rm -f "$edges"
  return "$faults"
}

src_dir="$1"
tools_dir="${2:-}"
check_src() { check_tree "$1" "$src_layer_rules" "$src_system_rules" "$src_include_folders"; }
# The broken trees hold the show's files they name themselves.
check_tools() { check_tree "$1" "$tools_layer_rules" "$tools_system_rules" "$tools_include_folders" "src=${2:-$src_dir}"; }

status=0
if ! check_src "$src_dir"; then
  echo "FAIL: the includes under $src_dir break the layers"
  status=1
fi
if [ -n "$tools_dir" ] && ! check_tools "$tools_dir"; then
  echo "FAIL: the includes under $tools_dir break the layers"
  status=1
fi
[ "$status" = 0 ] || exit 1

# Each broken tree: the check it fails, the files it holds (path, then what
# it includes), and a line the check must print about it.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
trees=0
expect_fault() {
  local check="$1" name="$2" expected="$3" tree output
  trees=$((trees + 1))
  tree="$scratch/$trees"
  shift 3
  mkdir -p "$tree"
  while [ $# -gt 0 ]; do
    mkdir -p "$tree/$(dirname "$1")"
    printf '%b\n' "$2" >"$tree/$1"
    shift 2
  done
  if output=$("$check" "$tree"); then
    echo "FAIL: $name passed the check"
    status=1
  elif ! grep -qF -- "$expected" <<<"$output"; then
    echo "FAIL: $name: expected \"$expected\" in:"
    echo "$output"
    status=1
  fi
}

expect_fault check_src "effect including the shell" 'effects/glow.cpp: includes "app/shell.h" upward' \
  app/shell.h '' effects/glow.cpp '#include "app/shell.h"'
expect_fault check_src "shell including an implementation" 'app/shell.cpp: includes "backends/gl/gl.h" upward' \
  backends/gl/gl.h '' app/shell.cpp '#include "backends/gl/gl.h"'
expect_fault check_src "platform reaching up into the show" 'platform/win32.cpp: includes "display/device.h" upward' \
  display/device.h '' platform/win32.cpp '#include "display/device.h"'
expect_fault check_src "an interface naming its implementation" 'platform/d3d8.cpp: includes "backends/gl/gl.h" upward' \
  backends/gl/gl.h '' platform/d3d8.cpp '#include "backends/gl/gl.h"'
expect_fault check_src "a backend reaching into another" 'backends/xmp/player.cpp: includes "backends/sdl/host.h" upward' \
  backends/sdl/host.h '' backends/xmp/player.cpp '#include "backends/sdl/host.h"'
expect_fault check_src "two units of one layer in a circle" 'display/device' \
  display/device.h '#include "display/states.h"' display/states.h '' display/states.cpp '#include "display/device.h"'
expect_fault check_src "the display naming SDL" 'display/device.cpp: includes <SDL2/SDL.h>' \
  display/device.cpp '#include <SDL2/SDL.h>'
expect_fault check_src "a folder with no layer" 'tools/x.h: no layer' tools/x.h ''

# The tools' broken trees: tools/ beside the show's src/.
# shellcheck disable=SC2317  # called by expect_fault
check_tools_beside_src() { check_tools "$1/tools" "$1/src"; }
expect_fault check_tools_beside_src "an encoder including the command line" \
  'capture/encoders/video_encoder.cpp: includes "cli/capture_options.h" upward' \
  tools/capture/cli/capture_options.h '' tools/capture/encoders/video_encoder.cpp '#include "cli/capture_options.h"'
expect_fault check_tools_beside_src "the core including an encoder" \
  'capture/core/frame_read_back.cpp: includes "encoders/png_writer.h" upward' \
  tools/capture/encoders/png_writer.h '' tools/capture/core/frame_read_back.cpp '#include "encoders/png_writer.h"'
expect_fault check_tools_beside_src "an encoder reaching the systems the show runs on" \
  'capture/encoders/capture_outputs.cpp: includes "backends/sdl/sdl_host.h" upward' \
  src/backends/sdl/sdl_host.h '' tools/capture/encoders/capture_outputs.cpp '#include "backends/sdl/sdl_host.h"'
expect_fault check_tools_beside_src "the encoders naming SDL" 'capture/encoders/png_writer.cpp: includes <SDL2/SDL.h>' \
  tools/capture/encoders/png_writer.cpp '#include <SDL2/SDL.h>'
expect_fault check_tools_beside_src "two parts of the capture in a circle" 'capture/core/capture_script' \
  tools/capture/core/capture_script.h '#include "capture_size.h"' tools/capture/core/capture_size.h '#include "capture_script.h"'
exit "$status"
