#!/usr/bin/env bash
# SPDX-License-Identifier: Zlib
# The Debian package on a clean Debian system: a minimal root made with
# debootstrap (the release this machine runs, from Debian's mirror), the
# package installed there with dpkg -i and its dependencies with
# apt-get -f install (no recommended packages), then veltrane --version run
# from the installed path and a second of the show captured to PNG frames, so
# that every library the programs load, OpenGL's too, came with the package.
# Needs root (debootstrap, chroot) and the network.
#   tests/deb_in_clean_root.sh DEB WORK_DIR
# WORK_DIR keeps the untouched minimal root (base/) for the next run; each run
# installs into a fresh copy of it (root/). VELTRANE_DEBIAN_MIRROR sets the
# mirror (default http://deb.debian.org/debian).
set -euo pipefail
[ $# -eq 2 ] || { echo "usage: $0 DEB WORK_DIR" >&2; exit 2; }
deb=$(realpath "$1")
mkdir -p "$2"
work=$(realpath "$2")
mirror=${VELTRANE_DEBIAN_MIRROR:-http://deb.debian.org/debian}

fail() { echo "FAIL: $*"; exit 1; }
[ "$(id -u)" -eq 0 ] || fail "this check needs root (debootstrap and chroot)"
command -v debootstrap > /dev/null || "$(dirname "$0")/../scripts/install-packages.sh" debootstrap

# shellcheck source=/dev/null
suite=$(. /etc/os-release && echo "$VERSION_CODENAME")
base=$work/base-$suite
if [ ! -x "$base/usr/bin/apt-get" ]; then
  echo "Making a minimal $suite root with debootstrap"
  rm -rf --one-file-system "$base.new"
  timeout 1200 debootstrap --variant=minbase "$suite" "$base.new" "$mirror" > "$work/debootstrap.log" 2>&1 ||
    { tail -20 "$work/debootstrap.log"; fail "debootstrap could not make the root (log: $work/debootstrap.log)"; }
  mv "$base.new" "$base"
fi

root=$work/root
rm -rf --one-file-system "$root"
cp -a "$base" "$root"
trap 'rm -rf --one-file-system "$root"' EXIT
cp "$deb" "$root/tmp/"
package=/tmp/$(basename "$deb")

in_root() { timeout "$1" chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root \
  DEBIAN_FRONTEND=noninteractive /bin/sh -c "$2"; }

# dpkg -i leaves the package unconfigured for want of its dependencies;
# apt-get -f install brings them and configures it.
install_log=$work/install.log
in_root 900 "dpkg -i $package; apt-get update -qq && apt-get -f install -y -qq --no-install-recommends" \
  > "$install_log" 2>&1 || { tail -20 "$install_log"; fail "the package's dependencies did not install"; }
status=$(in_root 30 "dpkg-query -W -f='\${Status}' veltrane")
[ "$status" = "install ok installed" ] || { tail -20 "$install_log"; fail "the package is \"$status\""; }

path=$(in_root 30 "command -v veltrane")
[ "$path" = /usr/bin/veltrane ] || fail "veltrane is at \"$path\", not /usr/bin/veltrane"
said=$(in_root 30 "$path --version") || fail "$path --version failed: $said"
echo "$path --version: $said"
[[ "$said" == "veltrane $(dpkg-deb --field "$deb" Version)"* ]] || fail "the installed veltrane says \"$said\""

capture=$(in_root 300 "cd /tmp && veltrane-capture --quiet --fps 10 --seconds 1 --png /tmp/frames 2>&1") ||
  fail "veltrane-capture could not run: $capture"
echo "$capture"
frames=$(find "$root/tmp/frames" -name 'frame_*.png' | wc -l)
[ "$frames" = 10 ] || fail "the capture wrote $frames frames, not 10"
echo "deb_in_clean_root: ok"
