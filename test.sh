#!/usr/bin/env bash
# Builds with warnings as errors and runs every test, cross-builds the Windows
# executable and tests it under Wine, then runs the tests again under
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

cmake -S . -B build/sanitize -DCMAKE_BUILD_TYPE=Debug -DVELTRANE_WERROR=ON -DVELTRANE_SANITIZE=ON \
      -DVELTRANE_TOOLS=OFF > /dev/null
cmake --build build/sanitize -j"$jobs"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
ctest --test-dir build/sanitize --output-on-failure -j"$jobs" --label-exclude slow
