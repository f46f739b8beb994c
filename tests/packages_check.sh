#!/usr/bin/env bash
# Checks the packages scripts/package.sh made:
#   the .deb: its fields and dependencies (the libraries the programs link,
#   and OpenGL, but not libxmp, which they link in), the files it installs and
#   its copyright file holding libxmp's, lintian finding no error or warning,
#   its desktop entry and manual pages passing their validators, and the
#   programs it holds saying the version and commit of this checkout;
#   the Windows zip: its files, stripped executables that import only
#   system DLLs, and a README.txt with Windows line ends and the version.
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
grep -q "^Upstream-Name: libxmp" "$work/deb/usr/share/doc/veltrane/copyright" ||
  fail "the copyright file does not hold libxmp's, which the programs link in"
desktop-file-validate "$work/deb/usr/share/applications/veltrane.desktop" ||
  fail "the desktop entry does not validate"
for page in "$work"/deb/usr/share/man/man*/*.gz; do
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 > /dev/null)
  [ -z "$warnings" ] || fail "$(basename "$page"): $warnings"
done
icon_size=$(identify -format '%wx%h' "$work/deb/usr/share/icons/hicolor/48x48/apps/veltrane.png")
[ "$icon_size" = 48x48 ] || fail "the 48x48 icon is $icon_size"

# The programs say the version and the commit they were built from.
# (Outside a git checkout there is no commit to say.)
commit=$(git -C "$root" rev-parse --short HEAD 2> /dev/null)
for program in veltrane veltrane-capture; do
  said=$(timeout 20 "$work/deb/usr/bin/$program" --version)
  echo "$program --version: $said"
  if [ -n "$commit" ]; then
    [[ "$said" == "$program $version (commit $commit"[,\)]* ]] ||
      fail "$program --version says \"$said\", not the version $version and commit $commit"
  else
    [ "$said" = "$program $version" ] || fail "$program --version says \"$said\", not the version $version"
  fi
done

# --- the Windows zip
name=$(basename "$zip" .zip)
[ "$name" = "veltrane-$version-windows" ] || fail "the zip is named $name"
expected_entries="$name/
$name/README.txt
$name/licences/
$name/licences/ffmpeg.txt
$name/licences/gcc-mingw-w64-base.txt
$name/licences/libdeflate.txt
$name/licences/libjpeg-turbo.txt
$name/licences/libxmp.txt
$name/licences/mingw-w64-x86-64-dev.txt
$name/licences/veltrane.txt
$name/licences/x264.txt
$name/veltrane-capture.exe
$name/veltrane.exe"
entries=$(zipinfo -1 "$zip" | sort)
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
  # bcrypt: the random numbers FFmpeg's libraries ask Windows for (since Vista).
  for dll in $imports; do
    [[ " kernel32.dll user32.dll gdi32.dll ole32.dll shell32.dll winmm.dll d3d8.dll bcrypt.dll msvcrt.dll " == *" $dll "* ]] ||
      fail "$program.exe imports $dll, which not every Windows has"
  done
done
readme=$work/zip/$name/README.txt
if [ -f "$readme" ]; then
  head -1 "$readme" | grep -q "^Veltrane $version for Windows"$'\r'"$" ||
    fail "README.txt does not open with the version and a Windows line end"
  [ "$(grep -c $'\r$' "$readme")" = "$(wc -l < "$readme")" ] || fail "README.txt has lines without CRLF"
fi

[ "$failures" = 0 ] || exit 1
echo "packages_check: ok"
