#!/usr/bin/env bash
# Builds with warnings as errors and runs every test, cross-builds the Windows
# executable and tests it under Wine (and compares its capture's frames with
# the Linux capture's), then runs the tests again under
# AddressSanitizer and UndefinedBehaviorSanitizer. The sanitizer pass leaves
# out what it adds nothing to: the asset generators (build tools, with their
# checks), the checks of the sources, and the tests labelled slow, which check
# the pixels and the music of long captures; a shorter run of the whole show
# stays in it.
set -euo pipefail
cd "$(dirname "$0")"
scripts/deps.sh

jobs="$(nproc)"

cmake -S . -B build/check -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELTRANE_WERROR=ON > /dev/null
cmake --build build/check -j"$jobs"
# The Windows build, cross-compiled (its toolchain also serves the check that
# the show compiles against the Windows headers)...
scripts/build-windows.sh
ctest --test-dir build/check --output-on-failure -j"$jobs"

# ...then run under Wine beside the Linux show.
scripts/install-packages.sh wine64 libgl1 imagemagick
tests/show_under_wine.sh build/windows/veltrane.exe build/windows/build/tests/windows/waveout_output_test.exe \
  build/windows/wine build/check/veltrane build/check/tests/x_count_frames
tests/capture_wav_matches_windows.sh build/windows/veltrane-capture.exe build/check/veltrane-capture build/windows/wav-check
# A few frames of the Windows capture under Wine against the Linux capture's:
# where Wine's Direct3D 8 and ours draw differently.
scripts/crosscheck.sh --quick

cmake -S . -B build/sanitize -DCMAKE_BUILD_TYPE=Debug -DVELTRANE_WERROR=ON -DVELTRANE_SANITIZE=ON \
      -DVELTRANE_TOOLS=OFF > /dev/null
cmake --build build/sanitize -j"$jobs"
# The leak check follows __tls_get_addr to find the thread-local blocks of
# libraries loaded later (Mesa's), and with this compiler's runtime and this
# glibc it sometimes reads a slot that holds none and crashes ("Tracer caught
# signal 11", a DTLS range like 0x14be-0x18000025c0): which runs hit it depends
# on the process's memory layout, so a checkout in another folder can. Without
# that, those blocks go unscanned, which can only make the check report more.
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:intercept_tls_get_addr=0"
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
ctest --test-dir build/sanitize --output-on-failure -j"$jobs" --label-exclude slow
