# SPDX-License-Identifier: Zlib
# shellcheck shell=bash
# The two builds that ./test.sh tests and how their CTest suites run, sourced
# by test.sh and scripts/stress-tests.sh from the top of the repository. Both
# are presets of CMakePresets.json (configure, build and test), which hold
# their options and the sanitizers' run-time options.

jobs="$(nproc)"

build_check() {
  scripts/build-linux-deps.sh
  cmake --preset check > /dev/null
  cmake --build --preset check -j"$jobs"
}

ctest_check() {
  ctest --preset check -j"$jobs"
}

# The sanitizer pass leaves out what it adds nothing to: the asset generators
# (build tools, with their checks), the checks of the sources, and the tests
# labelled slow, which check the pixels and the music of long captures; a
# shorter run of the whole show stays in it.
build_sanitize() {
  scripts/build-linux-deps.sh
  cmake --preset sanitize > /dev/null
  cmake --build --preset sanitize -j"$jobs"
}

# The sanitize test preset leaves out the tests labelled slow and sets the
# sanitizers' options: leaks checked, the first fault ends the test, the leak
# suppressions in tests/lsan.supp, and intercept_tls_get_addr=0. The leak
# check follows __tls_get_addr to find the thread-local blocks of libraries
# loaded later (Mesa's), and with this compiler's runtime and this glibc it
# sometimes reads a slot that holds none and crashes ("Tracer caught signal
# 11", a DTLS range like 0x14be-0x18000025c0): which runs hit it depends on the
# process's memory layout, so a checkout in another folder can. Without that,
# those blocks go unscanned, which can only make the check report more.
ctest_sanitize() {
  ctest --preset sanitize -j"$jobs"
}
