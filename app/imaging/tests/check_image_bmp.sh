#!/usr/bin/env bash
# Writes BMP files through the image record's writer under Wine and reads
# them with ImageMagick: the size, 8 bits per sample, 300 and 200 dpi as
# 11811 and 7874 pixels per metre, and every pixel as written.
# Usage: check_image_bmp.sh SOURCE-ROOT BUILD-DIR WRITER-EXE
set -uo pipefail
root=$1 build=$2 exe=$3

. "$(dirname "$0")/writer_run.sh"
write_with_readers "$root" "$build" "$exe" identify compare

passed=0 failed=0
fail() { echo "FAIL $1: $2"; failed=$((failed + 1)); }

while IFS="|" read -r file expected width height; do
  height=${height%$'\r'}
  f=$out/$file e=$out/$expected ok=1
  got=$(identify -format '%w %h %z' "$f" 2>&1) || { fail "$file" "identify: $got"; continue; }
  [[ $got == "$width $height 8" ]] || { fail "$file" "read as '$got', want '$width $height 8'"; ok=0; }
  res=$(identify -format '%x %y %U' "$f")
  awk -v r="$res" 'BEGIN { split(r, v, " "); exit !(int(v[1] * 100 + 0.5) == 11811 &&
      int(v[2] * 100 + 0.5) == 7874 && v[3] == "PixelsPerCentimeter") }' ||
    { fail "$file" "resolution $res, want 11811 and 7874 pixels per metre"; ok=0; }
  ae=$(compare -metric AE "$f" "$e" null: 2>&1)
  [[ $ae == 0 ]] || { fail "$file" "$ae pixels differ from what was written"; ok=0; }
  ((ok)) && passed=$((passed + 1))
done <"$out/manifest.txt"

echo "$passed passed, $failed failed"
((failed == 0 && passed > 0))
