#!/usr/bin/env bash
# Builds with warnings as errors and runs every test, cross-builds the Windows
# executable and tests it under Wine (and compares its capture's frames with
# the Linux capture's), then runs the tests again under
# AddressSanitizer and UndefinedBehaviorSanitizer (scripts/test-suites.sh
# says what that pass leaves out).
set -euo pipefail
cd "$(dirname "$0")"
scripts/deps.sh
# shellcheck source=scripts/test-suites.sh
. scripts/test-suites.sh

build_check
# The Windows build, cross-compiled (its toolchain also serves the check that
# the show compiles against the Windows headers)...
scripts/build-windows.sh
ctest_check

# ...then run under Wine beside the Linux show.
scripts/install-packages.sh wine64 libgl1 imagemagick
tests/show_under_wine.sh build/windows/veltrane.exe build/windows/build/tests/windows/waveout_output_test.exe \
  build/windows/wine build/check/veltrane build/check/tests/x_count_frames
tests/capture_wav_matches_windows.sh build/windows/veltrane-capture.exe build/check/veltrane-capture build/windows/wav-check
# A few frames of the Windows capture under Wine against the Linux capture's:
# where Wine's Direct3D 8 and ours draw differently.
scripts/crosscheck.sh --quick

build_sanitize
ctest_sanitize
