#!/usr/bin/env bash
# SPDX-License-Identifier: Zlib
# Unpacks the Debian source package PACKAGE (the version this machine's package
# sources offer) into DEST/PACKAGE and prints that folder. A folder that is
# already there is kept as it is.
#
# The source entries are derived from the machine's own binary entries and live
# only in a private apt state under DEST/.apt, removed when the script ends:
# nothing of the machine's apt configuration changes.
set -euo pipefail

[ $# -eq 2 ] || { echo "usage: $0 PACKAGE DEST" >&2; exit 2; }
package=$1
dest=$(mkdir -p "$2" && cd "$2" && pwd)
unpacked="$dest/$package"
if [ -d "$unpacked" ]; then
  echo "$unpacked"
  exit 0
fi

command -v dpkg-source > /dev/null || {
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq dpkg-dev > /dev/null
}

state="$dest/.apt"
rm -rf "$state"
trap 'rm -rf "$state"' EXIT
mkdir -p "$state/sources.list.d" "$state/lists/partial" "$state/archives/partial" "$state/work"

# One-line entries: "deb URI SUITE COMPONENTS" becomes "deb-src URI SUITE COMPONENTS".
for list in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
  [ -f "$list" ] || continue
  sed -n 's/^[[:space:]]*deb[[:space:]]/deb-src /p' "$list"
done > "$state/sources.list"

# deb822 entries: the same stanzas with Types: deb-src.
for sources in /etc/apt/sources.list.d/*.sources; do
  [ -f "$sources" ] || continue
  sed 's/^Types:.*/Types: deb-src/' "$sources" > "$state/sources.list.d/$(basename "$sources")"
done

apt_private=(
  -o Dir::Etc::SourceList="$state/sources.list"
  -o Dir::Etc::SourceParts="$state/sources.list.d"
  -o Dir::State::Lists="$state/lists"
  -o Dir::Cache::Archives="$state/archives"
  -o Dir::Cache::pkgcache="" -o Dir::Cache::srcpkgcache=""
  -o APT::Sandbox::User=root
)
apt-get "${apt_private[@]}" update -qq > /dev/null
fetch() {
  rm -rf "$state/work" && mkdir -p "$state/work"
  (cd "$state/work" && apt-get "${apt_private[@]}" source -qq "$1" > /dev/null)
}
# A mirror may lack the newest version (a security update, say): then the
# other versions the sources list, newest first.
if ! fetch "$package" 2> "$state/newest.log"; then
  fetched=""
  for version in $(apt-cache "${apt_private[@]}" showsrc "$package" | sed -n 's/^Version: //p' | sort -u -r -V); do
    fetch "$package=$version" 2> /dev/null && { fetched=$version; break; }
  done
  [ -n "$fetched" ] || { cat "$state/newest.log" >&2; echo "$0: no version of $package could be fetched" >&2; exit 1; }
  echo "$0: the newest $package could not be fetched; took $fetched" >&2
fi

# apt-get source leaves the tarballs and one unpacked folder, PACKAGE-VERSION.
found=$(find "$state/work" -mindepth 1 -maxdepth 1 -type d | head -n 1)
[ -n "$found" ] || { echo "$0: no source of $package was unpacked" >&2; exit 1; }
mv "$found" "$unpacked"
echo "$unpacked"
