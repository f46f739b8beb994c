#!/usr/bin/env bash
# SPDX-License-Identifier: Zlib
# Checks the packages scripts/package.sh made:
#   the .deb: its fields and dependencies (the libraries the programs link,
#   and OpenGL, but not libxmp, which they link in), the files it installs,
#   its copyright file (naming every package it depends on, holding libxmp's,
#   offering the source of this checkout's commit, in the machine-readable
#   format as lintian checks it), lintian finding no error or warning, its
#   desktop entry and manual pages passing their validators, and the
#   programs it holds saying the version and commit of this checkout and
#   their licences;
#   the Windows zip: its files, the licence of each library linked in and
#   each licence text these point to, a NOTICE.txt naming them, stripped
#   executables that import only system DLLs, and a README.txt and NOTICE.txt
#   with Windows line ends and the version.
# Usage: tests/packages_check.sh DEB ZIP VERSION
set -uo pipefail
deb=$1
zip=$2
version=$3
root=$(cd "$(dirname "$0")/.." && pwd)

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# --- the Debian package
field() { dpkg-deb --field "$deb" "$1"; }
[ "$(field Package)" = veltrane ] || fail "the package is named $(field Package)"
[ "$(field Version)" = "$version" ] || fail "the package's version is $(field Version), not $version"
[ "$(field Architecture)" = "$(dpkg --print-architecture)" ] || fail "the package is for $(field Architecture)"
depends=$(field Depends)
echo "Depends: $depends"
for library in libc6 libstdc++6 libsdl2-2.0-0 libepoxy0 libjpeg62-turbo libdeflate0 libavformat59 libavcodec59 \
  libswresample4 libavutil57 libgl1 libegl1; do
  [[ ", $depends," == *", $library"[\ ,]* ]] || fail "the package does not depend on $library"
done
# libxmp is linked in, built to call the show's own pow and log.
[[ ", $depends," != *", libxmp"* ]] || fail "the package depends on the system's libxmp"

expected_files="./usr/bin/veltrane
./usr/bin/veltrane-capture
./usr/share/applications/veltrane.desktop
./usr/share/doc/veltrane/README
./usr/share/doc/veltrane/changelog.gz
./usr/share/doc/veltrane/copyright
./usr/share/doc/veltrane/docs/frame-closing.png
./usr/share/doc/veltrane/docs/frame-picture.png
./usr/share/doc/veltrane/docs/frame-scroller.png
./usr/share/doc/veltrane/docs/frame-shutters.png
./usr/share/icons/hicolor/128x128/apps/veltrane.png
./usr/share/icons/hicolor/256x256/apps/veltrane.png
./usr/share/icons/hicolor/48x48/apps/veltrane.png
./usr/share/man/man1/veltrane-capture.1.gz
./usr/share/man/man6/veltrane.6.gz"
files=$(dpkg-deb --fsys-tarfile "$deb" | tar -t -v | awk '$1 !~ /^d/ {print $NF}' | sort)
[ "$files" = "$(sort <<< "$expected_files")" ] ||
  fail "the package's files differ from the expected ones:
$(diff <(sort <<< "$expected_files") <(echo "$files"))"

# lintian's verdict on what it knows of Debian's rules (informational notes aside).
lintian_log=$work/lintian.log
timeout 300 lintian --fail-on error,warning "$deb" > "$lintian_log" 2>&1 ||
  fail "lintian: $(grep -v 'running with root privileges' "$lintian_log")"

dpkg-deb -x "$deb" "$work/deb"
copyright=$work/deb/usr/share/doc/veltrane/copyright
commit=$(git -C "$root" rev-parse HEAD 2> /dev/null)
read -ra packages <<< "$(sed -e 's/([^)]*)//g' -e 's/[,|]/ /g' <<< "$depends")"
for package in "${packages[@]}"; do
  grep -q -w -F "$package" "$copyright" || fail "the copyright file does not name $package, whose libraries the programs link"
done
grep -q '^Files: libxmp/\*$' "$copyright" || fail "the copyright file does not hold libxmp's, which the programs link in"
if [ -n "$commit" ]; then
  grep -q "^Source: Veltrane $version at commit $commit" "$copyright" ||
    fail "the copyright file's source is not commit $commit: $(grep '^Source:' "$copyright")"
fi
! grep -n '@[A-Z_]*@' "$copyright" || fail "the copyright file has places not filled in"

# lintian checks the machine-readable format of a copyright file in a source
# package only: here one made of the files the package's copyright file
# covers, each empty (this checkout's, and libxmp's source under libxmp/).
dep5_check() {
  local source=$work/dep5/veltrane libxmp=$root/build/linux/sources/libxmp
  [ -d "$libxmp" ] || { fail "no libxmp source in $libxmp to check the copyright file against"; return; }
  mkdir -p "$source/debian/source"
  { git -C "$root" ls-files; (cd "$libxmp" && find . -type f ! -path './.pc/*' | sed 's|^\./|libxmp/|'); } > "$work/dep5/files"
  (cd "$source" && xargs -d '\n' dirname < "$work/dep5/files" | sort -u | xargs -d '\n' mkdir -p &&
    xargs -d '\n' touch < "$work/dep5/files")
  cp "$copyright" "$source/debian/copyright"
  echo "3.0 (native)" > "$source/debian/source/format"
  printf 'Source: veltrane\nMaintainer: %s\n\nPackage: veltrane\nArchitecture: any\nDescription: x\n x\n' \
    "$(field Maintainer)" > "$source/debian/control"
  gzip -d -c "$work/deb/usr/share/doc/veltrane/changelog.gz" > "$source/debian/changelog"
  (cd "$work/dep5" && dpkg-source -b veltrane > /dev/null 2>&1) || { fail "dpkg-source could not make the source package to check"; return; }
  timeout 300 lintian --fail-on error,warning -C debian/copyright/dep5 "$work"/dep5/veltrane_*.dsc > "$work/dep5.log" 2>&1 ||
    fail "the copyright file's format, as lintian sees it: $(grep -v 'running with root privileges' "$work/dep5.log")"
}
dep5_check
desktop-file-validate "$work/deb/usr/share/applications/veltrane.desktop" ||
  fail "the desktop entry does not validate"
for page in "$work"/deb/usr/share/man/man*/*.gz; do
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 > /dev/null)
  [ -z "$warnings" ] || fail "$(basename "$page"): $warnings"
done
# Each icon of its size, its rounded corners transparent (an opaque icon
# shows black corners on a light panel).
for size in 48 128 256; do
  icon=$work/deb/usr/share/icons/hicolor/${size}x${size}/apps/veltrane.png
  said=$(identify -format '%wx%h %[channels] %[fx:p{0,0}.a]' "$icon")
  [ "$said" = "${size}x${size} srgba 0" ] || fail "the ${size}x${size} icon is $said, not ${size}x${size} with a transparent corner"
done

# The programs say the version and the commit they were built from, and
# their licence as distributed. (Outside a git checkout there is no commit
# to say.)
declare -A licence=([veltrane]="Licence: Zlib" [veltrane-capture]="Licence: GPL-2.0-or-later, as it links x264 (Veltrane's own code: Zlib)")
for program in veltrane veltrane-capture; do
  said=$(timeout 20 "$work/deb/usr/bin/$program" --version)
  echo "$program --version: $said"
  first=$(head -1 <<< "$said")
  if [ -n "$commit" ]; then
    short=$(git -C "$root" rev-parse --short HEAD)
    [[ "$first" == "$program $version (commit $short"[,\)]* ]] ||
      fail "$program --version says \"$first\", not the version $version and commit $short"
  else
    [ "$first" = "$program $version" ] || fail "$program --version says \"$first\", not the version $version"
  fi
  [ "$(tail -n +2 <<< "$said")" = "${licence[$program]}" ] ||
    fail "$program --version does not end with \"${licence[$program]}\""
done

# --- the Windows zip
name=$(basename "$zip" .zip)
[ "$name" = "veltrane-$version-windows" ] || fail "the zip is named $name"
# Besides these, licences/ holds each licence text the others point to in
# Debian's /usr/share/common-licenses (checked below).
expected_entries="$name/
$name/NOTICE.txt
$name/README.txt
$name/licences/
$name/licences/ffmpeg.txt
$name/licences/fonts-dejavu.txt
$name/licences/gcc-mingw-w64-base.txt
$name/licences/libdeflate.txt
$name/licences/libjpeg-turbo.txt
$name/licences/libxmp.txt
$name/licences/mingw-w64-x86-64-dev.txt
$name/licences/veltrane.txt
$name/licences/x264.txt
$name/veltrane-capture.exe
$name/veltrane.exe"
is_common_text() {
  local text=${1#"$name/licences/"}
  [[ "$text" != */* && "$text" == *.txt && -e "/usr/share/common-licenses/${text%.txt}" ]]
}
entries=$(zipinfo -1 "$zip" | sort | while read -r entry; do is_common_text "$entry" || echo "$entry"; done)
[ "$entries" = "$(sort <<< "$expected_entries")" ] ||
  fail "the zip's files differ from the expected ones:
$(diff <(sort <<< "$expected_entries") <(echo "$entries"))"

unzip -q "$zip" -d "$work/zip"
for program in veltrane veltrane-capture; do
  exe=$work/zip/$name/$program.exe
  [ -f "$exe" ] || continue
  [ "$(x86_64-w64-mingw32-nm "$exe" 2>&1)" = "x86_64-w64-mingw32-nm: $exe: no symbols" ] ||
    fail "$program.exe is not stripped"
  ! x86_64-w64-mingw32-objdump -h "$exe" | grep -q "\.debug" || fail "$program.exe holds debug sections"
  imports=$(x86_64-w64-mingw32-objdump -p "$exe" | sed -n 's/^\tDLL Name: //p' | tr '[:upper:]' '[:lower:]' | sort | tr '\n' ' ')
  echo "$program.exe imports: $imports"
  # What Explorer shows of it: the icon (RT_ICON 3, RT_GROUP_ICON 14) and the
  # version resource (RT_VERSION 16), which names the product and this
  # version.
  resources=$(x86_64-w64-mingw32-objdump -p "$exe" | sed -n '/Resource Directory section/,/^$/p' |
    sed -n 's/^[0-9a-f]\{3\}   Entry: ID: 0x0*\([0-9a-f]*\),.*/\1/p' | tr '\n' ' ')
  [ "$resources" = "3 e 10 " ] || fail "$program.exe holds the resource types $resources, not an icon and a version"
  strings -el "$exe" | grep -A1 -x ProductName | grep -qx Veltrane || fail "$program.exe's version resource names no product"
  strings -el "$exe" | grep -A1 -x FileVersion | grep -qx "$version" ||
    fail "$program.exe's version resource does not say $version"
  # bcrypt: the random numbers FFmpeg's libraries ask Windows for (since Vista).
  for dll in $imports; do
    [[ " kernel32.dll user32.dll gdi32.dll ole32.dll shell32.dll winmm.dll d3d8.dll bcrypt.dll msvcrt.dll " == *" $dll "* ]] ||
      fail "$program.exe imports $dll, which not every Windows has"
  done
done
for text in README.txt NOTICE.txt; do
  file=$work/zip/$name/$text
  [ -f "$file" ] || continue
  head -1 "$file" | grep -q "^Veltrane $version for Windows" || fail "$text does not open with the version"
  [ "$(grep -c $'\r$' "$file")" = "$(wc -l < "$file")" ] || fail "$text has lines without CRLF"
done

# The licences: one for each part linked in, named in NOTICE.txt, with the
# source offered there, and the text of every licence they point to.
licences=$work/zip/$name/licences
notice=$work/zip/$name/NOTICE.txt
for part in veltrane fonts-dejavu libjpeg-turbo libxmp libdeflate x264 ffmpeg gcc-mingw-w64-base mingw-w64-x86-64-dev GPL-2; do
  [ -s "$licences/$part.txt" ] || fail "licences/$part.txt is missing or empty"
  grep -q -F "licences\\$part.txt" "$notice" || fail "NOTICE.txt does not name licences\\$part.txt"
done
if [ -n "$commit" ]; then
  grep -q "Veltrane $version at commit $commit" "$notice" || fail "NOTICE.txt does not offer the source of commit $commit"
fi
! grep -n '@[A-Z_]*@' "$notice" || fail "NOTICE.txt has places not filled in"
pointed_to=$(grep -h -o '/usr/share/common-licenses/[A-Za-z0-9.+-]*[A-Za-z0-9+]' "$licences"/*.txt | sed 's|.*/||' | sort -u)
for text in $pointed_to; do
  cmp -s <(sed 's/\r$//' "$licences/$text.txt" 2> /dev/null) "/usr/share/common-licenses/$text" ||
    fail "licences/$text.txt does not hold /usr/share/common-licenses/$text, which a licence there points to"
done

[ "$failures" = 0 ] || exit 1
echo "packages_check: ok"
