#!/usr/bin/env bash
# Writes files through one export plug-in under Wine and checks them with the
# readers a user's image programs are built on: tiffinfo for TIFF tags, djpeg
# and exiftool for JPEG, ImageMagick for every file's pixels (exact for TIFF
# and BMP, within JPEG error for JPEG).
# Usage: check_readers.sh SOURCE-ROOT BUILD-DIR WRITER-EXE TIFF|JPEG|BMP
set -uo pipefail
root=$1 build=$2 exe=$3 format=$4

for tool in tiffinfo djpeg exiftool identify compare; do
  command -v "$tool" >/dev/null || { echo "missing reader: $tool"; exit 1; }
done

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
win="Z:${out//\//\\}"
if ! "$root/scripts/wine-run" --prefix "$build/wineprefix" "$exe" "$format" "$win"; then
  echo "writing the files failed"
  exit 1
fi

# JPEG at quality 98 with full-resolution colour: a peak error of at most
# 12 levels of 255.
jpeg_peak=0.047
passed=0 failed=0
fail() { echo "FAIL $1: $2"; failed=$((failed + 1)); }

# Prints the figure of `compare -metric M A B`: the normalised one in
# brackets where there is one, else the plain count; or compare's complaint
# (a size that differs, a file it cannot read).
metric() {
  local text
  text=$(compare -metric "$1" "$2" "$3" null: 2>&1 >/dev/null)
  if [[ $text =~ \(([0-9.e+-]+)\) ]]; then
    echo "${BASH_REMATCH[1]}"
  else
    echo "$text"
  fi
}

# exiftool starts slowly: one verbose run over every JPEG, split per file.
if [[ $format == JPEG ]]; then
  (cd "$out" && exiftool -v3 -- *.jpg) |
    awk -v dir="$out" '/^======== / { file = dir "/" $2 ".exif" } file { print > file }'
fi

while IFS='|' read -r file expected bits photometric icc segments; do
  f=$out/$file e=$out/$expected ok=1
  [[ -s $f ]] || { fail "$file" "not written"; continue; }
  # Every file opens in ImageMagick with the source's size (compare, below,
  # would search a smaller picture inside the larger).
  sizes=$(identify -format '%w %h\n' "$f" "$e" 2>&1) || { fail "$file" "identify: $sizes"; continue; }
  [[ $(sed -n 1p <<<"$sizes") == "$(sed -n 2p <<<"$sizes")" ]] ||
    { fail "$file" "size differs from the source: $sizes"; continue; }
  case $format in
    TIFF)
      info=$(tiffinfo "$f" 2>&1) || { fail "$file" "tiffinfo: $info"; continue; }
      grep -q "Bits/Sample: $bits\$" <<<"$info" || { fail "$file" "bits: $info"; ok=0; }
      grep -q "Photometric Interpretation: $photometric" <<<"$info" ||
        { fail "$file" "photometric, want $photometric"; ok=0; }
      grep -q "Resolution: 300, 200 pixels/inch" <<<"$info" || { fail "$file" "resolution"; ok=0; }
      if ((icc > 0)); then
        grep -q "ICC Profile: <present>, $icc bytes" <<<"$info" || { fail "$file" "ICC tag"; ok=0; }
      fi
      ae=$(metric AE "$f" "$e")
      [[ $ae == 0 ]] || { fail "$file" "$ae pixels differ from the source"; ok=0; }
      ;;
    JPEG)
      djpeg -outfile /dev/null "$f" 2>"$out/djpeg.txt" || { fail "$file" "djpeg: $(cat "$out/djpeg.txt")"; ok=0; }
      [[ -s $out/djpeg.txt ]] && { fail "$file" "djpeg warns: $(cat "$out/djpeg.txt")"; ok=0; }
      verbose=$(cat "$f.exif" 2>/dev/null)
      density=$(grep -E '^  \| (ResolutionUnit|XResolution|YResolution) = ' <<<"$verbose" |
        awk '{ print $NF }' | tr '\n' ' ')
      [[ $density == "1 300 200 " ]] || { fail "$file" "density: $density"; ok=0; }
      if ((segments > 0)); then
        for ((i = 1; i <= segments; i++)); do
          grep -q "ICC_Profile chunk $i of $segments" <<<"$verbose" ||
            { fail "$file" "no ICC segment $i of $segments"; ok=0; }
        done
        if grep -E 'JPEG APP2 \(([0-9]+) bytes\)' <<<"$verbose" |
            grep -oE '[0-9]+' | awk '$1 > 65533 { bad = 1 } END { exit !bad }'; then
          fail "$file" "an APP2 segment is longer than 65,533 bytes"; ok=0
        fi
        grep -q "ICC_Profile directory with .* entries, $icc bytes" <<<"$verbose" ||
          { fail "$file" "no profile of $icc bytes"; ok=0; }
      fi
      pae=$(metric PAE "$f" "$e")
      [[ $pae =~ ^[0-9.e+-]+$ ]] && awk -v p="$pae" -v m="$jpeg_peak" 'BEGIN { exit !(p <= m) }' ||
        { fail "$file" "peak error $pae over $jpeg_peak"; ok=0; }
      ;;
    BMP)
      # 300 and 200 dpi: 11811 and 7874 pixels per metre, which ImageMagick
      # shows per centimetre.
      res=$(identify -format '%x %y %U' "$f")
      awk -v r="$res" 'BEGIN { split(r, v, " "); exit !(int(v[1] * 100 + 0.5) == 11811 &&
          int(v[2] * 100 + 0.5) == 7874 && v[3] == "PixelsPerCentimeter") }' ||
        { fail "$file" "resolution $res, want 11811 and 7874 pixels per metre"; ok=0; }
      depth=$(identify -format '%z' "$f")
      [[ $depth == 8 ]] || { fail "$file" "depth $depth"; ok=0; }
      ae=$(metric AE "$f" "$e")
      [[ $ae == 0 ]] || { fail "$file" "$ae pixels differ from the source"; ok=0; }
      ;;
  esac
  ((ok)) && passed=$((passed + 1))
done <"$out/manifest.txt"

((passed + failed > 0)) || { echo "no files checked"; exit 1; }
echo "$format readers: $passed passed, $failed failed"
((failed == 0))
