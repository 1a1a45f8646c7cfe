#!/usr/bin/env bash
# Bitmaps written by ImageMagick (1, 4 and 8-bit palette, 8-bit run-length,
# 16-bit 5-6-5, 24-bit, 32-bit with a version 5 header) read through BMP.GIM
# under Wine: 24-bit rows of the true size whose pixels equal ImageMagick's
# own reading of the file.
# Usage: check_gim_readers.sh SOURCE-ROOT BUILD-DIR READER-EXE
set -uo pipefail
root=$1 build=$2 exe=$(realpath "$3")

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
cd "$out" || exit 1
convert -size 37x23 xc: +noise Random -depth 8 src.ppm || { echo "convert failed"; exit 1; }
declare -A made=(
  [m1.bmp]="-monochrome BMP3:"
  [p4.bmp]="-colors 16 -type Palette -compress None BMP3:"
  [p8.bmp]="-colors 200 -type Palette -compress None BMP3:"
  [r8.bmp]="-colors 200 -type Palette -compress RLE BMP3:"
  [t16.bmp]="-define bmp:subtype=RGB565 BMP:"
  [t24.bmp]="-type TrueColor BMP3:"
  [t32.bmp]="-alpha set -type TrueColorAlpha BMP:"
)
for name in "${!made[@]}"; do
  recipe=${made[$name]}
  # shellcheck disable=SC2086  # the options are words
  convert src.ppm ${recipe% *} "${recipe##* }$name" || { echo "cannot make $name"; exit 1; }
  echo "$name" >>list.txt
done

"$root/scripts/wine-run" --prefix "$build/wineprefix" "$exe" GIM "Z:${out//\//\\}"

passed=0 failed=0
fail() { echo "FAIL $1: $2"; failed=$((failed + 1)); }
while IFS='|' read -r name size bits bytes; do
  [[ $size != failed ]] || { fail "$name" "BMP.GIM refused it"; continue; }
  want=$(identify -format '%w %h' "$name")
  [[ $size == "$want" ]] || { fail "$name" "size $size, want $want"; continue; }
  [[ $bits == 24 ]] || { fail "$name" "bit count $bits"; continue; }
  read -r w h <<<"$size"
  ((bytes == (w * 3 + 3) / 4 * 4 * h)) || { fail "$name" "image size $bytes"; continue; }
  convert "$name" -alpha off -depth 8 magick.ppm
  diff=$(compare -metric AE magick.ppm "$name.gim.ppm" null: 2>&1)
  [[ $diff == 0 ]] || { fail "$name" "$diff pixels differ from ImageMagick's reading"; continue; }
  passed=$((passed + 1))
done <result.txt

((passed + failed == ${#made[@]})) || { echo "only $((passed + failed)) of ${#made[@]} files read"; exit 1; }
echo "BMP.GIM readers: $passed passed, $failed failed"
((failed == 0))
