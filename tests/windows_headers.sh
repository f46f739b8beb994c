#!/usr/bin/env bash
# SPDX-License-Identifier: Zlib
# The show's files compile against MinGW-w64's own <windows.h> and <d3d8.h>:
# on Windows the platform headers bring in the system's declarations, and the
# show calls nothing our stand-in has that they lack. A syntax check only;
# libjpeg's and libxmp's headers come from this machine: from the folders
# given after the sources (where the build found them: libxmp is built from
# its source into build/linux/deps), else from /usr/include. Skipped (77)
# when the cross compiler is not installed (scripts/build-windows.sh
# installs it).
#
# usage: windows_headers.sh SRC [INCLUDE_DIR...]
set -uo pipefail
src="$1"
shift
compiler=x86_64-w64-mingw32-g++-posix
command -v "$compiler" >/dev/null || { echo "no $compiler: skipped"; exit 77; }

# Only the two libraries' headers, so that nothing else of the host's
# /usr/include stands in for MinGW's.
headers=$(mktemp -d)
trap 'rm -rf "$headers"' EXIT
for name in jpeglib.h jerror.h jmorecfg.h jconfig.h xmp.h; do
  found=$(find "$@" /usr/include -name "$name" -print -quit 2> /dev/null)
  [ -n "$found" ] || { echo "FAIL: no $name in $* /usr/include"; exit 1; }
  ln -s "$found" "$headers/$name"
done

# The show's layers, and the platform files the Windows build shares; not the
# browser's entry files (app/*web*).
files=$(cd "$src" && ls app/*.cpp assets/*.cpp base/*.cpp display/*.cpp effects/*.cpp images/*.cpp music/*.cpp \
  platform/install.cpp backends/xmp/*.cpp)
# With the build's warnings: MinGW-w64's GCC is 12, and CMakeLists.txt turns
# off what GCC before 13 says of members a designated initializer leaves to
# their defaults.
export compiler src headers
# shellcheck disable=SC2016  # expanded by the inner shell
printf '%s\n' "$files" | grep -v '^app/.*web' | xargs -P "$(nproc)" -I{} sh -c '
  "$compiler" -std=c++20 -fsyntax-only -Wall -Wextra -Werror -Wno-missing-field-initializers \
    -DWIN32_LEAN_AND_MEAN -DBUILDING_STATIC \
    -I"$src" -I"$headers" "$src/$1" || { echo "FAIL: $1"; exit 1; }' _ {}
