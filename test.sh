#!/usr/bin/env bash
# SPDX-License-Identifier: Zlib
# Builds with warnings as errors and runs every test, cross-builds the Windows
# executable and tests it under Wine (and compares its capture's frames with
# the Linux capture's), builds the browser's pages and tests them in headless
# Chromium (the capture page's frames and music against the Linux capture's
# too), makes the Debian package and the Windows zip and checks them (the
# package also on a clean Debian root, when run as root), then runs the tests
# again under AddressSanitizer and UndefinedBehaviorSanitizer, and last runs
# every other tool the README documents briefly (the fuzzers, the benchmarks,
# the stress run, the cross-check's dry run, the README's images), so that
# none of them rots unseen. The sanitizer pass leaves out what it adds
# nothing to: the asset generators (build tools, with their checks), the
# checks of the sources, and the tests labelled slow, which check the pixels
# and the music of long captures; a shorter run of the whole show stays in it.
#
# Each phase writes its output to build/logs/PHASE.log (the tests' output is
# shown as well); the run stops at the first phase that fails, and ends with
# a summary of every phase, its result and its time, naming the failed
# phase's log.
set -euo pipefail
cd "$(dirname "$0")"
logs=build/logs
mkdir -p "$logs"
rm -f "$logs"/*.log
# The check and sanitizer builds and how their suites run, shared with
# scripts/stress-tests.sh.
# shellcheck source=scripts/test-suites.sh
. scripts/test-suites.sh

# The phases in the order they run: log name and title.
phase_order=(deps linux-build windows-build browser-build linux-tests wine-show wav-check frame-comparison
             browser-tests packages clean-root sanitizer-build sanitizer-tests tools)
declare -A title=(
  [deps]="Dependencies"
  [linux-build]="Linux build"
  [windows-build]="Windows build"
  [browser-build]="Browser build"
  [linux-tests]="Linux tests"
  [wine-show]="Wine show test"
  [wav-check]="WAV check"
  [frame-comparison]="Frame comparison"
  [browser-tests]="Browser tests"
  [packages]="Packages (.deb, zip)"
  [clean-root]=".deb on a clean root"
  [sanitizer-build]="Sanitizer build"
  [sanitizer-tests]="Sanitizer tests"
  [tools]="Tools, briefly"
)
declare -A result=() seconds=() note=()
running=""
started=$(date +%s)

duration() { printf '%dm %02ds' $(($1 / 60)) $(($1 % 60)); }

summary() {
  local status=$? key total
  # A signal ends the run with the phase still running (and $? may say 0).
  if [ -n "$running" ]; then
    result[$running]=stopped
    note[$running]="$logs/$running.log"
    status=1
  fi
  total=$(($(date +%s) - started))
  echo
  echo "Summary"
  for key in "${phase_order[@]}"; do
    summary_line "${title[$key]}" "${result[$key]:-not run}" "${seconds[$key]:-}" "${note[$key]:-}"
  done
  summary_line "Total" "$([ "$status" = 0 ] && echo pass || echo FAIL)" "$total" ""
}

# summary_line TITLE RESULT [SECONDS] [NOTE]
summary_line() {
  local line
  line=$(printf '  %-24s %-8s %8s  %s' "$1" "$2" "$([ -z "$3" ] || duration "$3")" "$4")
  echo "${line%"${line##*[! ]}"}"
}
trap summary EXIT

# run_phase [--show] KEY COMMAND...: runs COMMAND (with set -e) with its output
# in build/logs/KEY.log, also on the console with --show; on failure prints the
# log's last lines and ends the run.
run_phase() {
  local show=0 key status start
  [ "$1" = --show ] && { show=1; shift; }
  key=$1
  shift
  echo "== ${title[$key]} (log: $logs/$key.log)"
  running=$key
  start=$(date +%s)
  set +e
  if [ $show = 1 ]; then
    (set -e; "$@") 2>&1 | tee "$logs/$key.log"
    status=${PIPESTATUS[0]}
  else
    (set -e; "$@") > "$logs/$key.log" 2>&1
    status=$?
  fi
  set -e
  seconds[$key]=$(($(date +%s) - start))
  running=""
  if [ "$status" != 0 ]; then
    result[$key]=FAIL
    note[$key]="$logs/$key.log"
    if [ $show = 0 ]; then
      echo "-- the last lines of $logs/$key.log:"
      tail -n 30 "$logs/$key.log"
    fi
    exit 1
  fi
  result[$key]=pass
  echo "   pass, $(duration "${seconds[$key]}")"
}

skip_phase() {
  result[$1]=skipped
  note[$1]=$2
  echo "== ${title[$1]}: skipped ($2)"
}

linux_build() { build_check; }

# The Windows build, cross-compiled (its toolchain also serves the check that
# the show compiles against the Windows headers, among the Linux tests).
windows_build() {
  scripts/build-windows.sh
}

# The browser's pages: the show's, the capture's, and the show's on the
# recording device, for its tests.
browser_build() {
  scripts/build-web.sh
}

linux_tests() { ctest_check; }

# The Windows show under Wine beside the Linux show, then in a window on a
# screen without 1024x768; then the Windows capture's names and closes.
wine_show() {
  tests/show_under_wine.sh build/windows/veltrane.exe build/windows/build/tests/windows/waveout_output_test.exe \
    build/windows/wine build/check/veltrane build/check/tests/x_count_frames &&
    tests/window_under_wine.sh build/windows/veltrane.exe build/windows/veltrane-capture.exe build/windows/window-wine &&
    tests/capture_under_wine.sh build/windows/veltrane-capture.exe build/windows/capture-wine
}

wav_check() {
  tests/capture_wav_matches_windows.sh build/windows/veltrane-capture.exe build/check/veltrane-capture \
    build/windows/wav-check
}

# A few frames of the Windows capture under Wine against the Linux capture's:
# where Wine's Direct3D 8 and ours draw differently, at the show's own size
# and at twice it (through our wrapper on Windows, our scale on Linux).
frame_comparison() {
  scripts/crosscheck.sh --quick
  scripts/crosscheck.sh --quick --size 2048x1536
}

# The browser build in headless Chromium and in Firefox: libxmp's pow and log
# in WebAssembly, the capture page's driver against a stand-in page, the
# show's page on the recording device (page, loop, music: Chromium's alone,
# as Firefox plays no sound here), in each browser the show's page on WebGL 2
# opened from disk, and a few frames and the music of the capture page against
# the Linux capture's (difference images kept in build/crosscheck-browser/diff).
browser_tests() {
  local work=build/browser-tests browser
  tests/portable_math_on_web.sh "$work/portable-math"
  tests/browser_capture.sh "$work/browser-capture"
  tests/show_page.sh build/web/veltrane-show-test.html "$work/show-page"
  for browser in chromium firefox; do
    tests/show_in_browser.sh build/web/veltrane.html "$work/show-in-$browser" "$browser"
  done
  scripts/crosscheck.sh --quick --browser=chromium --browser=firefox --no-wine --wav --out build/crosscheck-browser
}

version() { sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build/check/CMakeCache.txt; }
deb_path() { echo "build/packages/veltrane_$(version)_$(dpkg --print-architecture).deb"; }

# The packages, made from the programs of the check build.
packages() {
  scripts/package.sh --build-dir build/check --out build/packages
  tests/packages_check.sh "$(deb_path)" "build/packages/veltrane-$(version)-windows.zip" "$(version)"
}

clean_root() {
  tests/deb_in_clean_root.sh "$(deb_path)" build/clean-root
}

# scripts/test-suites.sh says what the sanitizer pass leaves out.
sanitizer_build() { build_sanitize; }
sanitizer_tests() { ctest_sanitize; }

# Each documented tool no phase above runs, in its briefest form (a failure
# names the tool and its last line); its logs in build/tools-briefly.
tools_briefly() { tests/tools_briefly.sh build/tools-briefly; }

run_phase deps scripts/deps.sh test
run_phase linux-build linux_build
run_phase windows-build windows_build
run_phase browser-build browser_build
run_phase --show linux-tests linux_tests
run_phase --show wine-show wine_show
run_phase --show wav-check wav_check
run_phase --show frame-comparison frame_comparison
run_phase --show browser-tests browser_tests
run_phase --show packages packages
if [ "$(id -u)" -eq 0 ]; then
  run_phase --show clean-root clean_root
else
  skip_phase clean-root "needs root: sudo tests/deb_in_clean_root.sh $(deb_path) build/clean-root"
fi
run_phase sanitizer-build sanitizer_build
run_phase --show sanitizer-tests sanitizer_tests
run_phase --show tools tools_briefly
