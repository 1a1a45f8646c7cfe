#!/usr/bin/env bash
# Checks TQKNOR against Debian's tools: every conversion of
# tqknor_reference_dump agrees within one level with LittleCMS's transicc
# (unoptimised, as the reference) given the same profiles, and the scanner
# and output-space profiles pass Argyll's iccdump with the right class,
# version, size and colorants.
# Usage: reference_check.sh WINE-RUN WINE-PREFIX DUMP-EXE PROFILE-FOLDER
set -euo pipefail
wine_run=$1 prefix=$2 dump=$3 profiles=$4
work=$(mktemp -d)
trap '[[ -n ${KEEP_WORK:-} ]] || rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cp "$profiles/QNTV88_2N.icc" "$profiles/QNTV88_2P.icc" "$work/"
"$wine_run" --prefix "$prefix" "$dump" "Z:$work" || fail "tqknor_reference_dump"

# --- conversions against transicc ------------------------------------------
cases=0 failed=()
for case_file in "$work"/*.case; do
  name=$(basename "$case_file" .case)
  read -r src dst bits <"$case_file"
  # transicc reads 0..255 values; -ew prints 16-bit encoded output.
  if [[ $bits == 16 ]]; then
    awk '{ printf "%.6f %.6f %.6f\n", $1/257, $2/257, $3/257 }' "$work/$name.in" |
      transicc -ew -n -t1 -c0 -i"$work/$src" -o"$work/$dst" 2>/dev/null >"$work/$name.ref"
  else
    transicc -n -t1 -c0 -i"$work/$src" -o"$work/$dst" <"$work/$name.in" 2>/dev/null >"$work/$name.ref"
  fi
  [[ $(wc -l <"$work/$name.ref") == $(wc -l <"$work/$name.out") ]] || fail "$name: transicc gave no answer"
  # One level: of 8-bit samples, and of 16-bit ones. transicc prints colours
  # outside the destination's gamut unclipped; samples are clipped.
  top=$(( bits == 16 ? 65535 : 255 ))
  paste -d' ' "$work/$name.out" "$work/$name.ref" | awk -v name="$name" -v top="$top" '
    { for (c = 1; c <= 3; ++c) {
        r = $(c + 3); if (r < 0) r = 0; if (r > top) r = top
        d = $c - r; if (d < 0) d = -d; if (d > worst) worst = d } }
    END { printf "%s: largest difference %.3f\n", name, worst; if (worst > 1.0) exit 1 }' ||
    failed+=("$name")
  cases=$((cases + 1))
done
[[ $cases -ge 8 ]] || fail "only $cases conversion cases"
[[ ${#failed[@]} == 0 ]] || fail "differ from transicc by more than one level: ${failed[*]}"

# --- profiles through iccdump ------------------------------------------------
# FILE CLASS RX RY RZ: header fields, size and red colorant (to 3 decimals).
check_profile() {
  local file=$1 class=$2 rx=$3 ry=$4 rz=$5 dump size
  dump=$(iccdump -v3 "$file" 2>&1) || fail "iccdump rejects $(basename "$file")"
  grep -qiE 'error|warning' <<<"$dump" && fail "iccdump complains about $(basename "$file")"
  size=$(stat -c %s "$file")
  grep -q "size         = $size bytes" <<<"$dump" || fail "$(basename "$file"): header size"
  grep -q "Version      = 2.1.0" <<<"$dump" || fail "$(basename "$file"): version"
  grep -q "Device Class = $class" <<<"$dump" || fail "$(basename "$file"): class"
  grep -q "Color Space  = RGB" <<<"$dump" || fail "$(basename "$file"): colour space"
  grep -q "Conn. Space  = XYZ" <<<"$dump" || fail "$(basename "$file"): PCS"
  for tag in desc cprt wtpt rXYZ gXYZ bXYZ rTRC gTRC bTRC; do
    grep -q "sig      '$tag'" <<<"$dump" || fail "$(basename "$file"): no $tag"
  done
  awk -v rx="$rx" -v ry="$ry" -v rz="$rz" '
    /sig      .rXYZ./ { want = 1 }
    want && /^ *0: / { gsub(",", ""); x = $2; y = $3; z = $4; want = 0; found = 1 }
    END {
      if (!found) exit 1
      d = (x - rx) ^ 2 + (y - ry) ^ 2 + (z - rz) ^ 2
      exit d > 3e-6 ? 1 : 0
    }' <<<"$dump" || fail "$(basename "$file"): red colorant"
  echo "$(basename "$file"): $class, $size bytes, colorants right"
}
check_profile "$work/QNTV88_2N.icc" Input 0.4361 0.2225 0.0139
check_profile "$work/QNTV88_2P.icc" Input 0.4361 0.2225 0.0139
check_profile "$work/space17.icc" Display 0.6098 0.3111 0.0195
check_profile "$work/space18.icc" Display 0.4756 0.2552 0.0185
check_profile "$work/space19.icc" Display 0.4869 0.1747 -0.0013
check_profile "$work/space20.icc" Display 0.5093 0.2749 0.0243
check_profile "$work/space21.icc" Display 0.6344 0.3109 -0.0012
check_profile "$work/space22.icc" Display 0.4553 0.2323 0.0145
check_profile "$work/space23.icc" Display 0.4163 0.2217 0.0137
check_profile "$work/space24.icc" Display 0.4361 0.2225 0.0139
check_profile "$work/space25.icc" Display 0.7161 0.2582 0.0000
echo "reference check passed"
