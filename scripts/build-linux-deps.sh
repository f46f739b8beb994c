#!/usr/bin/env bash
# SPDX-License-Identifier: Zlib
# Builds libxmp for the Linux builds: static, from Debian's source package,
# calling the show's own pow and log (scripts/static-deps.sh), into
# build/linux/deps/, where the pkg-config of every Linux build tree finds it
# (VELTRANE_LINUX_DEPS in CMakeLists.txt): ./run.sh's, ./test.sh's check and
# sanitizer builds, the package's. It is built once, with Debian's own
# compiler flags and hardening, as Debian builds its libxmp package; a later
# run finds it and returns at once.
set -euo pipefail
cd "$(dirname "$0")/.."
out=$PWD/build/linux
deps=$out/deps
sources=$out/sources
jobs=$(nproc)

scripts/install-packages.sh gcc make dpkg-dev

deps_target="Linux, $(dpkg --print-architecture)"
# shellcheck source=scripts/static-deps.sh
source scripts/static-deps.sh

# Two builds may start at once (./run.sh beside ./test.sh): they take turns.
mkdir -p "$out"
exec 9> "$out/build.lock"
flock 9
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
build_libxmp "$(dpkg-buildflags --get CFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
