#!/usr/bin/env bash
# SPDX-License-Identifier: Zlib
# The show's module in two independent players: both load it and report the
# shape the show relies on (4 channels, 16 orders, 11 patterns, 31
# instruments, speed 3 at 135 BPM, about 1 min 47 s).
set -uo pipefail
module="$1"
failed=0

expect() {  # expect WHAT TEXT OUTPUT
  if grep -qaF -- "$2" <<<"$3"; then echo "ok: $1"; else echo "FAIL: $1: no '$2'"; failed=1; fi
}

# Their playing status lines only appear on a terminal; script(1) gives them one.
on_a_terminal() { timeout 30 script -qec "$1" /dev/null 2>&1 | tr '\r' '\n'; }

xmp_info=$(timeout 30 xmp --load-only "$module" 2>&1)
expect "xmp orders" "Module length: 16 patterns" "$xmp_info"
expect "xmp instruments" "Instruments  : 31" "$xmp_info"
expect "xmp channels" "Channels     : 4 " "$xmp_info"
expect "xmp duration" "Duration     : 1min47s" "$xmp_info"
xmp_playing=$(on_a_terminal "xmp -t 1 -d null '$module'")
expect "xmp speed and BPM (hex)" "Speed[03] BPM[87]" "$xmp_playing"
expect "xmp patterns (hex), first order plays pattern 2" "Pat[02/0B]" "$xmp_playing"

mpt_info=$(timeout 30 openmpt123 --info "$module" 2>&1)
expect "openmpt123 channels" "Channels...: 4" "$mpt_info"
expect "openmpt123 orders" "Orders.....: 16" "$mpt_info"
expect "openmpt123 patterns" "Patterns...: 11" "$mpt_info"
expect "openmpt123 instruments" "Instruments: 31" "$mpt_info"
expect "openmpt123 samples" "Samples....: 12" "$mpt_info"
expect "openmpt123 duration" "Duration...: 01:46" "$mpt_info"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mpt_playing=$(on_a_terminal "openmpt123 --ui --progress --end-time 1 --force -o '$scratch/out.wav' '$module'")
expect "openmpt123 speed and tempo" "Spd::3 Tmp:135" "$mpt_playing"
expect "openmpt123 first order plays pattern 2" "Ord:::0/:16 Pat:::2" "$mpt_playing"

exit $failed
