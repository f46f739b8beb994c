#!/usr/bin/env bash
# SPDX-License-Identifier: Zlib
# Makes the packages people install, named with the project's version
# (CMakeLists.txt):
#   veltrane_VERSION_ARCH.deb        the show and veltrane-capture for Debian, with
#                                    their manual pages, desktop entry, icon and README
#   veltrane-VERSION-windows.zip     the two Windows executables, stripped, with a
#                                    README.txt, a NOTICE.txt of the licences each
#                                    carries and their texts in licences/
#
# Usage: scripts/package.sh [--build-dir DIR] [--out DIR] [deb] [zip]
#   deb, zip         which packages (both when neither is named)
#   --build-dir DIR  package the programs of this Linux build (configured already;
#                    they are brought up to date) instead of a Release build with
#                    Debian's hardening flags in build/package
#   --out DIR        where the packages go (default dist/)
# The zip is made from scripts/build-windows.sh's executables, which it builds.
# VELTRANE_MAINTAINER sets the package's maintainer.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
umask 022

usage() { echo "usage: $0 [--build-dir DIR] [--out DIR] [deb] [zip]" >&2; exit 2; }
build_dir=""
out=dist
make_deb=0
make_zip=0
while [ $# -gt 0 ]; do
  case "$1" in
    --build-dir) [ $# -ge 2 ] || usage; build_dir=$2; shift ;;
    --out) [ $# -ge 2 ] || usage; out=$2; shift ;;
    deb) make_deb=1 ;;
    zip) make_zip=1 ;;
    *) usage ;;
  esac
  shift
done
[ $make_deb = 1 ] || [ $make_zip = 1 ] || { make_deb=1; make_zip=1; }
mkdir -p "$out"
out=$(cd "$out" && pwd)

maintainer=${VELTRANE_MAINTAINER:-"Veltrane developers <veltrane@example.org>"}
scripts/deps.sh show
# fonts-dejavu-core: the copyright of the font the glyphs were drawn from.
scripts/install-packages.sh dpkg-dev zip fonts-dejavu-core

# The version CMake was configured with: the project's, in the build's cache.
project_version() {
  sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$1/CMakeCache.txt"
}

# The time of the commit packaged (now, outside a git checkout): the packages'
# dates, so that the same commit makes the same files.
source_date() {
  git -C "$root" log -1 --format=%ct 2> /dev/null || date +%s
}

# The source packaged, which the licences' offer names: the version and the
# commit, and whether the checkout had changes (the version alone outside a
# git checkout).
source_named() {
  local commit
  commit=$(git -C "$root" rev-parse HEAD 2> /dev/null) || { echo "Veltrane $1"; return; }
  if git -C "$root" --no-optional-locks diff --quiet HEAD -- 2> /dev/null; then
    echo "Veltrane $1 at commit $commit"
  else
    echo "Veltrane $1 at commit $commit with changes not committed"
  fi
}

# The version of the Debian source package unpacked in folder $1.
source_version() {
  dpkg-parsechangelog -l "$1/debian/changelog" -S Version
}

# Copies the template $1 to standard output with each @NAME@ given as
# NAME=VALUE after it replaced by VALUE (which may have several lines).
fill_in() {
  local template=$1 expressions=() field value
  shift
  for field in "$@"; do
    value=$(printf '%s\n' "${field#*=}" | sed -e 's/[\\&|]/\\&/g' -e '$!s/$/\\n/' | tr -d '\n')
    expressions+=(-e "s|@${field%%=*}@|$value|g")
  done
  sed "${expressions[@]}" "$template"
}

# The day of the source date, from which the licences' offer runs.
source_day() {
  date -u -d "@$(source_date)" +%Y-%m-%d
}

# Gives every file and folder under $1 the source date.
set_dates() {
  find "$1" -exec touch -h -d "@$(source_date)" {} +
}

# The package preset's Release build in build/package, with Debian's compiler
# and linker flags, which only dpkg-buildflags knows: fortified functions,
# stack protector, full RELRO.
release_build() {
  export DEB_BUILD_MAINT_OPTIONS=hardening=+all
  scripts/build-linux-deps.sh >&2
  cmake --preset package \
    -DCMAKE_C_FLAGS="$(dpkg-buildflags --get CFLAGS) $(dpkg-buildflags --get CPPFLAGS)" \
    -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)" \
    -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" > /dev/null
  echo build/package
}

# The package's copyright file: ours, then every paragraph of libxmp's but
# its header, from the Debian source $2 the programs' libxmp was built from,
# each path of its Files fields put under libxmp/, where the source the
# package is made from holds it.
deb_copyright() {
  local version=$1 libxmp_source=$2
  fill_in packaging/debian/copyright MAINTAINER="$maintainer" SOURCE="$(source_named "$version")" \
    LIBXMP_VERSION="$(source_version "$libxmp_source")" DATE="$(source_day)"
  echo
  awk 'BEGIN { RS = "" }
       NR > 1 {
         if (NR > 2) printf "\n"
         n = split($0, lines, "\n")
         for (i = 1; i <= n; i++) {
           line = lines[i]
           if (line ~ /^Files:/) {
             files = 1
             sub(/^Files:/, "", line)
             gsub(/[^ \t]+/, "libxmp/&", line)
             line = "Files:" line
           } else if (line ~ /^[^ \t]/) {
             files = 0
           } else if (files) {
             gsub(/[^ \t]+/, "libxmp/&", line)
           }
           print line
         }
       }' "$libxmp_source/debian/copyright"
}

make_deb() {
  local build=$1 version arch work stage doc libxmp_source depends deb
  echo "Building the programs in $build" >&2
  cmake --build "$build" --target veltrane veltrane-capture veltrane_manual_pages -j"$(nproc)" > /dev/null
  version=$(project_version "$build")
  arch=$(dpkg --print-architecture)
  work=$(mktemp -d)
  # dpkg-shlibdeps looks for debian/control and for the files under debian/PACKAGE.
  stage=$work/debian/veltrane
  mkdir -p "$stage/DEBIAN"
  printf 'Source: veltrane\n\nPackage: veltrane\nArchitecture: any\n' > "$work/debian/control"
  DESTDIR=$stage cmake --install "$build" --prefix /usr > /dev/null
  # As Debian's own packages are stripped: no symbols, no compiler notes.
  strip --remove-section=.comment --remove-section=.note "$stage"/usr/bin/*

  doc=$stage/usr/share/doc/veltrane
  # libxmp is linked in, from the Debian source scripts/build-linux-deps.sh
  # built it from.
  libxmp_source=$(sed -n 's/^VELTRANE_LINUX_DEPS:PATH=//p' "$build/CMakeCache.txt")/../sources/libxmp
  deb_copyright "$version" "$libxmp_source" > "$doc/copyright"
  printf 'veltrane (%s) unstable; urgency=medium\n\n  * Version %s.\n\n -- %s  %s\n' \
    "$version" "$version" "$maintainer" "$(date -R -d "@$(source_date)")" | gzip -9 -n > "$doc/changelog.gz"

  # OpenGL is reached through libepoxy, which opens libGL and libEGL only at
  # run time: dpkg-shlibdeps cannot see them, so they are named here.
  depends=$(cd "$work" && dpkg-shlibdeps -O -edebian/veltrane/usr/bin/veltrane -edebian/veltrane/usr/bin/veltrane-capture)
  depends="${depends#shlibs:Depends=}, libgl1, libegl1"
  cat > "$stage/DEBIAN/control" <<EOF
Package: veltrane
Version: $version
Architecture: $arch
Maintainer: $maintainer
Installed-Size: $(du -sk --exclude=DEBIAN "$stage" | cut -f1)
Depends: $depends
Section: misc
Priority: optional
Description: fullscreen real-time intro with its own tracker music
 Veltrane takes the screen and shows twelve turning yellow rays, a fountain
 of darkening sprites, an alpha-masked picture, a fading text scroller and
 opening shutters, over its own tracker tune, until Escape.
 .
 veltrane-capture renders the same show offline, with no display and no
 sound device: PNG frames, a WAV of the music, or a video.
EOF
  (cd "$stage" && find usr -type f -print0 | sort -z | xargs -0 md5sum) > "$stage/DEBIAN/md5sums"
  set_dates "$stage"
  deb=$out/veltrane_${version}_${arch}.deb
  SOURCE_DATE_EPOCH=$(source_date) dpkg-deb --root-owner-group -Zxz --build "$stage" "$deb" > /dev/null
  rm -rf "$work"
  echo "$deb"
}

# Puts into folder $1 the licence of each part of the Windows executables
# (ours, the font the glyphs were drawn from, Debian's copyright file of each
# library linked in) and the texts those files point to in Debian's
# /usr/share/common-licenses, which Windows lacks; prints the Debian source
# packages the executables were built with, one a line.
windows_licences() {
  local licences=$1 library source package name
  sed 's/$/\r/' LICENSE > "$licences/veltrane.txt"
  sed 's/$/\r/' /usr/share/doc/fonts-dejavu-core/copyright > "$licences/fonts-dejavu.txt"
  # The libraries built from Debian's sources (scripts/build-windows.sh), and
  # MinGW-w64's runtime with winpthreads, and GCC's libstdc++ and libgcc.
  for library in libjpeg-turbo libxmp libdeflate x264 ffmpeg; do
    source=$(scripts/debian-source.sh "$library" build/windows/sources)
    sed 's/$/\r/' "$source/debian/copyright" > "$licences/$library.txt"
    echo "  $library $(source_version "$source")"
  done
  for package in gcc-mingw-w64-base mingw-w64-x86-64-dev; do
    sed 's/$/\r/' "/usr/share/doc/$package/copyright" > "$licences/$package.txt"
    dpkg-query -W -f '  ${source:Package} ${source:Version}\n' "$package"
  done
  for name in GPL-2 $(grep -h -o '/usr/share/common-licenses/[A-Za-z0-9.+-]*[A-Za-z0-9+]' "$licences"/*.txt | sed 's|.*/||' | sort -u); do
    sed 's/$/\r/' "/usr/share/common-licenses/$name" > "$licences/$name.txt"
  done
}

make_zip() {
  local windows=build/windows version name work folder zip
  scripts/build-windows.sh > /dev/null
  version=$(project_version "$windows/build")
  name=veltrane-$version-windows
  work=$(mktemp -d)
  folder=$work/$name
  mkdir -p "$folder/licences"
  for program in veltrane veltrane-capture; do
    x86_64-w64-mingw32-strip -o "$folder/$program.exe" "$windows/$program.exe"
  done
  # Windows' editors expect CRLF line ends.
  sed -e "s/@VERSION@/$version/" -e 's/$/\r/' packaging/windows/README.txt > "$folder/README.txt"
  windows_licences "$folder/licences" > "$work/sources"
  fill_in packaging/windows/NOTICE.txt VERSION="$version" SOURCE="$(source_named "$version")" \
    SOURCES="$(cat "$work/sources")" DATE="$(source_day)" MAINTAINER="$maintainer" | sed 's/$/\r/' > "$folder/NOTICE.txt"
  set_dates "$folder"
  zip=$out/$name.zip
  rm -f "$zip"
  (cd "$work" && find "$name" | LC_ALL=C sort | zip -q -X -9 "$zip" -@)
  rm -rf "$work"
  echo "$zip"
}

if [ $make_deb = 1 ]; then
  [ -n "$build_dir" ] || build_dir=$(release_build)
  make_deb "$build_dir"
fi
if [ $make_zip = 1 ]; then
  make_zip
fi
