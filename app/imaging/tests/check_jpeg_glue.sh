#!/usr/bin/env bash
# Writes JPEG files through the program's JPEG glue under Wine and reads them
# with djpeg in strict mode (every warning fatal): the size and pixels within
# JPEG error of what went in (ImageMagick's peak error), and an embedded
# profile extracted byte for byte.
# Usage: check_jpeg_glue.sh SOURCE-ROOT BUILD-DIR WRITER-EXE
set -uo pipefail
root=$1 build=$2 exe=$3

. "$(dirname "$0")/writer_run.sh"
write_with_readers "$root" "$build" "$exe" djpeg compare

# Quality 100: a peak error of at most 5 levels of 255 (the noise picture's
# chroma, subsampled, is left to the size check).
peak=0.02
passed=0 failed=0
fail() { echo "FAIL $1: $2"; failed=$((failed + 1)); }

while IFS='|' read -r file expected profile; do
  f=$out/$file
  decoded=$out/$file.djpeg.pnm
  args=(-strict -pnm -outfile "$decoded")
  [[ -n $profile ]] && args+=(-icc "$out/$file.extracted.icc")
  if ! message=$(djpeg "${args[@]}" "$f" 2>&1); then
    fail "$file" "djpeg: $message"
    continue
  fi
  ok=1
  want=$(head -c 2 "$out/$expected"; sed -n 2p "$out/$expected")
  got=$(head -c 2 "$decoded"; sed -n 2p "$decoded")
  [[ $want == "$got" ]] || { fail "$file" "decoded as '$got', want '$want'"; ok=0; }
  if [[ $file != large.jpg && $ok == 1 ]]; then
    pae=$(compare -metric PAE "$decoded" "$out/$expected" null: 2>&1 >/dev/null)
    [[ $pae =~ \(([0-9.e+-]+)\) ]] && pae=${BASH_REMATCH[1]}
    awk -v p="$pae" -v m="$peak" 'BEGIN { exit !(p <= m) }' || { fail "$file" "peak error $pae over $peak"; ok=0; }
  fi
  if [[ -n $profile ]]; then
    cmp -s "$out/$profile" "$out/$file.extracted.icc" || { fail "$file" "profile differs"; ok=0; }
  fi
  ((ok)) && passed=$((passed + 1))
done <"$out/manifest.txt"

echo "$passed read back, $failed failed"
((failed == 0 && passed == 6))
