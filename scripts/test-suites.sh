# shellcheck shell=bash
# The two builds that ./test.sh tests and how their CTest suites run, sourced
# by test.sh and scripts/stress-tests.sh from the top of the repository.

jobs="$(nproc)"

build_check() {
  scripts/build-linux-deps.sh
  cmake -S . -B build/check -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELTRANE_WERROR=ON > /dev/null
  cmake --build build/check -j"$jobs"
}

ctest_check() {
  ctest --test-dir build/check --output-on-failure -j"$jobs"
}

# The sanitizer pass leaves out what it adds nothing to: the asset generators
# (build tools, with their checks), the checks of the sources, and the tests
# labelled slow, which check the pixels and the music of long captures; a
# shorter run of the whole show stays in it.
build_sanitize() {
  scripts/build-linux-deps.sh
  cmake -S . -B build/sanitize -DCMAKE_BUILD_TYPE=Debug -DVELTRANE_WERROR=ON -DVELTRANE_SANITIZE=ON \
        -DVELTRANE_TOOLS=OFF > /dev/null
  cmake --build build/sanitize -j"$jobs"
}

# The leak check follows __tls_get_addr to find the thread-local blocks of
# libraries loaded later (Mesa's), and with this compiler's runtime and this
# glibc it sometimes reads a slot that holds none and crashes ("Tracer caught
# signal 11", a DTLS range like 0x14be-0x18000025c0): which runs hit it depends
# on the process's memory layout, so a checkout in another folder can. Without
# that, those blocks go unscanned, which can only make the check report more.
ctest_sanitize() {
  ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:intercept_tls_get_addr=0" \
  LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0" \
  UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
    ctest --test-dir build/sanitize --output-on-failure -j"$jobs" --label-exclude slow
}
