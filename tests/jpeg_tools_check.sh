#!/usr/bin/env bash
# SPDX-License-Identifier: Zlib
# Reads the embedded JPEGs with tools that share nothing with the show's
# decoder: jpeginfo checks their integrity, djpeg decodes them and traces
# their frame, scans and restart interval.
set -euo pipefail
assets="$1"

check() {
  local file="$assets/$1" width="$2" height="$3" frame="$4" scans="$5" restart="$6"
  jpeginfo -c "$file" | grep -q " OK" || { echo "$1: jpeginfo does not accept it"; exit 1; }
  local trace
  trace="$(djpeg -verbose -verbose -outfile /dev/null "$file" 2>&1)" || { echo "$1: djpeg failed"; exit 1; }
  grep -q "Start Of Frame $frame: width=$width, height=$height, components=3" <<<"$trace" ||
    { echo "$1: not $frame ${width}x$height"; exit 1; }
  local found
  found="$(grep -c "Start Of Scan" <<<"$trace")"
  [ "$found" -eq "$scans" ] || { echo "$1: $found scans, expected $scans"; exit 1; }
  if [ "$restart" -gt 0 ]; then
    grep -q "Define Restart Interval $restart" <<<"$trace" || { echo "$1: no restart interval $restart"; exit 1; }
  else
    ! grep -q "Define Restart Interval" <<<"$trace" || { echo "$1: unexpected restart interval"; exit 1; }
  fi
  local header decoded
  decoded="$(mktemp)"
  djpeg -pnm -outfile "$decoded" "$file"
  header="$(head -c 15 "$decoded" | tr '\n' ' ')"
  rm -f "$decoded"
  [[ "$header" == "P6 $width $height 255"* ]] || { echo "$1: djpeg wrote '$header'"; exit 1; }
  echo "$1: $frame ${width}x$height, $scans scans, read by jpeginfo and djpeg"
}

check picture.jpg 600 768 0xc2 14 0
check picture_mask.jpg 600 768 0xc2 7 0
check background.jpg 1024 768 0xc0 1 128
