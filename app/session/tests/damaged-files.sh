#!/usr/bin/env bash
# The damaged-files table: each file the suite keeps for itself in its data
# folder is damaged in turn (emptied, cut at three points, random bytes,
# fills, a folder in its place, and the damage that once hung or stopped the
# program), then the scripted session runs on that folder (start, index
# scan, prescan, crop, final scan, save). A row passes when the session's
# steps are all done, or when the program told the user in a box that names
# the damaged file; within the time limit; and with the user's own files
# (a Master Setup and a correction Job) unchanged.
#
#   damaged-files.sh BIN-FOLDER [ROW-PATTERN]
#
# Runs under scripts/wine-ctest.sh (a display and the Wine prefix in the
# environment). The data folders and each row's steps.log are left in
# <build>/damaged-files/; table.txt there holds one line per row.
#
# DAMAGED_PARTS=N runs the rows in N parts side by side, each with a folder
# of its own (<build>/damaged-files/part-I) and every session on a Wine
# machine of its own (a copy of the prefix, its own display), so the whole
# table takes a fraction of its time on a machine with processors to spare.
set -uo pipefail
bin=$(cd "$1" && pwd)
pattern=${2:-.}
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
scripts="$here/../../../scripts"
source "$here/damage-kinds.sh"
build=$(dirname "$bin")
work=${DAMAGED_WORK:-$build/damaged-files}
prefix=${WINEPREFIX:-$build/wineprefix}
limit=${DAMAGED_ROW_SECONDS:-300}  # the session takes about a minute on a quiet machine
parts=${DAMAGED_PARTS:-1}
part=${DAMAGED_PART:-}

if ((parts > 1)) && [[ -z $part ]]; then
  run_in_parts "$parts" "$work" "$prefix" "${BASH_SOURCE[0]}" "$bin" "$pattern"
fi

windows_path() { echo "Z:${1//\//\\}"; }

# One session on a data folder; its steps.log into the given file. A
# third and fourth argument: the text of the notice the session must meet,
# and how many times (once when not given). A row's own settings for the
# session (the simulator's, QS_SESSION_KEEP_PICTURES) in session_env.
session_env=()
session() {
  local home=$1 log=$2
  rm -f "$work/out/steps.log"
  env "${session_env[@]}" QS_SESSION_EXPECT_BOX="${3:-}" QS_SESSION_EXPECT_COUNT="${4:-1}" \
    QS_SESSION_HOME="$(windows_path "$home")" QS_SESSION_OUT="$(windows_path "$work/out")" \
    QS_SESSION_TURNS=0 timeout "$limit" bash "$scripts/wine-run" --prefix "$prefix" "$bin/qs_session.exe" >/dev/null 2>&1
  local rc=$?
  cp "$work/out/steps.log" "$log" 2>/dev/null || : >"$log"
  return $rc
}

# The folder every row starts from: one clean session's data folder, with
# the user's own files beside the program's.
release_damage "$work"
rm -rf "$work"
mkdir -p "$work"
base="$work/base"
mkdir -p "$base"
clean_start=$(date +%s)
if ! session "$base" "$work/clean.log"; then
  echo "the clean session failed; see $work/clean.log"
  exit 1
fi
# The folder has one spelling of each name, as the table names them: a
# damage then meets the file the program reads.
twice=$(spelled_twice "$base")
if [[ -n $twice ]]; then
  echo "the clean session left names spelled two ways:" $twice
  exit 1
fi
# A row may take three times what the clean session took on this machine at
# this load (sessions side by side, other work), and never less than the
# limit given.
clean_took=$(($(date +%s) - clean_start))
((3 * clean_took > limit)) && limit=$((3 * clean_took))
echo "the clean session took $clean_took s; a row may take $limit s" >"$work/limit.txt"
users="$base/prefs/standard/users/Mine"
mkdir -p "$users" "$base/prefs/standard/ImageCorrectJob"
cp "$base/prefs/standard/preference.dat" "$users/preference.dat"
head -c 10480 /dev/urandom >"$base/prefs/standard/ImageCorrectJob/Mine.icj"
user_files=("prefs/standard/users/Mine/preference.dat" "prefs/standard/ImageCorrectJob/Mine.icj")

# Damages: each a shell snippet run on the file's path ($f).
cut() { local size; size=$(stat -c %s "$f"); truncate -s $((size * $1 / 100)) "$f"; }
declare -A damages=(
  [empty]=': >"$f"'
  [cut-10]='cut 10'
  [cut-50]='cut 50'
  [cut-last-byte]='truncate -s -1 "$f"'
  [random]='head -c "$(stat -c %s "$f")" /dev/urandom >"$f.x" && mv "$f.x" "$f"'
  [fill-ff]='head -c "$(stat -c %s "$f")" /dev/zero | tr "\000" "\377" >"$f.x" && mv "$f.x" "$f"'
  [fill-7f]='head -c "$(stat -c %s "$f")" /dev/zero | tr "\000" "\177" >"$f.x" && mv "$f.x" "$f"'
  [folder]='rm -f "$f" && mkdir "$f"'
  [read-only]='damage_read_only "$f"'
)
files=(
  prefs/standard/preference.dat
  prefs/standard/ScanInfo135.cache
  prefs/standard/Cache/IDX_S_01_135.bmp
  prefs/standard/Cache/PRE01_135.bmp
  prefs/standard/Cache/PRE_S_01_135.bmp
  prefs/QS_Varo88_2.dat
  prefs/QS_Varo88_2_Base.dat
  prefs/Simulation/Simu01.raw
)
# The damages that once hung the program, stopped its start or gave a wrong
# picture, as they were met.
declare -A specials=(
  [idx-s-cut-1000]='truncate -s 1000 prefs/standard/Cache/IDX_S_01_135.bmp'
  [cache-is-a-file]='rm -rf prefs/standard/Cache && echo user >prefs/standard/Cache'
  [pre-cut-5000]='truncate -s 5000 prefs/standard/Cache/PRE01_135.bmp prefs/standard/Cache/PRE_S_01_135.bmp'
  [preference-extreme-words]='printf "\x2a\x2a\x54\x70" | dd of=prefs/standard/preference.dat bs=1 seek=904 conv=notrunc status=none; printf "\x63\0\0\0" | dd of=prefs/standard/preference.dat bs=1 seek=72 conv=notrunc status=none; printf "\0\0\0\0" | dd of=prefs/standard/preference.dat bs=1 seek=912 conv=notrunc status=none'
  [preference-unterminated-texts]='python3 -c "
import sys
p=\"prefs/standard/preference.dat\"; b=bytearray(open(p,\"rb\").read())
for w in (24, 232, 297): b[4*(w-1):4*(w-1)+260]=b\"Q\"*260
open(p,\"wb\").write(b)"'
  [scaninfo-settings-7f]='python3 -c "
p=\"prefs/standard/ScanInfo135.cache\"; b=bytearray(open(p,\"rb\").read())
for i in range(6): b[12+11737*i+10480:12+11737*i+10656]=b\"\x7f\"*176
open(p,\"wb\").write(b)"'
  [scaninfo-settings-ff]='python3 -c "
p=\"prefs/standard/ScanInfo135.cache\"; b=bytearray(open(p,\"rb\").read())
for i in range(6): b[12+11737*i+10480:12+11737*i+10656]=b\"\xff\"*176
open(p,\"wb\").write(b)"'
)

# The damage the program must tell, once in the session and naming the
# file, and then go on as with a missing file: a settings file that is
# there but could not be read (read as the defaults), or that could not be
# stored. The session must end whole, with that one box. Each row names
# the text the box holds, and how many such boxes come when it is not one.
settings_reset="Settings were reset: file could not be read"
not_stored="could not be stored in"
declare -A told=(
  [prefs/standard/preference.dat|empty]="$settings_reset"
  [prefs/standard/preference.dat|cut-10]="$settings_reset"
  [prefs/standard/preference.dat|cut-50]="$settings_reset"
  [prefs/standard/preference.dat|cut-last-byte]="$settings_reset"
  [prefs/standard/preference.dat|fill-ff]="$settings_reset"
  [prefs/standard/preference.dat|fill-7f]="$settings_reset"
  [prefs/standard/preference.dat|folder]="$settings_reset"
  [prefs/standard/preference.dat|read-only]="$not_stored"
  [prefs/standard/ScanInfo135.cache|read-only]="$not_stored"
  [prefs/standard/ScanInfo135.cache|folder]="$not_stored"
  [special|preference-refused-whole]="$settings_reset"
  [special|standard-folder-read-only]="$not_stored|2"
  [fault|settings-reset-then-closed]="$settings_reset"
)
# The record refused whole for its words (over a third of the words with a
# rule out of their ranges), and the settings folder that takes no file.
specials[preference-refused-whole]='python3 -c "
import struct
p=\"prefs/standard/preference.dat\"; b=bytearray(open(p,\"rb\").read())
for w in (1, 5, 7, 8, 9, 11, 12, 13, 17, 18, 19, 20, 21, 22, 23, 90, 91, 92, 93, 95, 96, 227, 228, 229): b[4*(w-1):4*w]=struct.pack(\"<i\", 77777)
open(p,\"wb\").write(b)"'
specials[standard-folder-read-only]='damage_read_only prefs/standard'

# ---- Rows of the user's own pictures (not a damaged file of the suite) ----
# A picture the user keeps in the output folder under the name the program
# numbers next (the next file number, preference word 229 at byte 912):
# the final scan must not replace it without asking. The session answers
# the program's "Replace?" with Cancel, so the row passes when a box named
# the picture and the picture is kept byte for byte.
declare -A pictures=(
  [picture-under-next-number]='plant_picture_under_next_number'
)
plant_picture_under_next_number() {
  local next
  next=$(od -An -t d4 -j 912 -N 4 prefs/standard/preference.dat | tr -d ' ')
  [[ $next =~ ^[0-9]+$ ]] || return 1
  mkdir -p "$work/out"
  rm -f "$work"/out/*.tif  # the rows before's pictures, which would be asked about too
  planted=$(printf '%s/session%04d.tif' "$work/out" "$next")
  head -c 5000 /dev/urandom >"$planted"
}
# ---- end of the rows of the user's own pictures ----

# ---- Rows of a device fault (the simulator's settings for the session) ----
# An index scan that fails before it reads a frame (no holder in the
# scanner) has nothing new: every preview and thumbnail of the folder stays
# byte for byte. The session itself fails (its index scan gets the holder
# message), which the row expects. So it must after settings that could
# not be read at start (told once, naming the file), the holder in place
# and the index scan's first read failing (a medium error): the program
# closed that early keeps the film's pictures as it does with its settings
# whole.
declare -A faults=(
  [index-scan-without-holder]='QS_SIMULATED_HOLDER=none'
  [settings-reset-then-closed]='QS_SIMULATED_FAULT=medium-error@1'
)
declare -A fault_damages=(
  [settings-reset-then-closed]='truncate -s 1963 prefs/standard/preference.dat'
)
# ---- end of the rows of a device fault ----

rows=()
for f in "${files[@]}"; do
  for d in empty cut-10 cut-50 cut-last-byte random fill-ff fill-7f folder read-only; do rows+=("$f|$d"); done
done
for s in "${!specials[@]}"; do rows+=("special|$s"); done
for s in "${!pictures[@]}"; do rows+=("picture|$s"); done
for s in "${!faults[@]}"; do rows+=("fault|$s"); done

table="$work/table.txt"
: >"$table"
failed=0
index=-1
for row in "${rows[@]}"; do
  [[ $row =~ $pattern ]] || continue
  index=$((index + 1))
  [[ -z $part ]] || ((index % parts == part)) || continue
  file=${row%%|*}
  damage=${row#*|}
  name=$(echo "$row" | tr '/|' '__')
  home="$work/row"
  release_damage "$home"
  rm -rf "$home"
  cp -a "$base" "$home"
  # A damage that could not be made (a file the clean session did not
  # leave where the row names it) fails the row: it would run on a whole
  # folder.
  made=yes
  planted=""
  fault=""
  if [[ $file == fault ]]; then
    fault=${faults[$damage]}
    named=""
    if [[ -n ${fault_damages[$damage]:-} ]]; then
      (cd "$home" && set -e && eval "${fault_damages[$damage]}") || made=no
      named=preference.dat
    fi
  elif [[ $file == special ]]; then
    (cd "$home" && set -e && eval "${specials[$damage]}") || made=no
    named=""
  elif [[ $file == picture ]]; then
    pushd "$home" >/dev/null && eval "${pictures[$damage]}" || made=no
    popd >/dev/null
    [[ -n $planted ]] && named=$(basename "$planted") && planted_sum=$(md5sum <"$planted")
  else
    f="$home/$file"
    if [[ ! -e $f ]]; then
      made=no
    elif ! skip=$(set -e && eval "${damages[$damage]}"); then
      if [[ $skip == skipped:* ]]; then
        printf '%-60s %4s    %s\n' "$file $damage" - "$skip" | tee -a "$table"
        continue
      fi
      made=no
    fi
    named=$(basename "$file")
  fi
  if [[ $made == no ]]; then
    failed=$((failed + 1))
    printf '%-60s %4s    %s\n' "$file $damage" - "FAILED (the damage could not be made)" | tee -a "$table"
    continue
  fi
  start=$(date +%s)
  session_env=()
  [[ -n $planted ]] && session_env=(QS_SESSION_KEEP_PICTURES=1)
  [[ -n $fault ]] && session_env=("$fault")
  notice=${told[$row]:-}
  count=1
  [[ $notice == *"|"* ]] && count=${notice##*|} && notice=${notice%|*}
  session "$home" "$work/$name.log" "$notice" "$count"
  rc=$?
  took=$(($(date +%s) - start))
  verdict=ok
  if [[ -n $fault ]]; then
    # The fault fails the session; what counts is what it left.
    rc=0
    kept=$(cd "$base/prefs/standard/Cache" && for c in *; do cmp -s "$c" "$home/prefs/standard/Cache/$c" || echo "$c"; done)
    [[ -z $kept ]] || verdict="FAILED (pictures lost: $(echo $kept))"
  fi
  if [[ -n $notice ]]; then
    # Told: every step done, with the notice as often as the row says
    # (the session's "notice" step counts it), naming the file.
    if ((rc != 0)); then verdict="FAILED (not told once and the session whole: status $rc)"; fi
    # A box's text may run over lines in the log, and may open with a
    # quoted path.
    if [[ -n $named ]] && ! tr '\n' ' ' <"$work/$name.log" | grep -q "expected message box: \"\"\?[^\"]*$named"; then
      verdict="FAILED (the notice does not name $named)"
    fi
  elif ((rc != 0)); then
    # Not every step: only a box naming the file counts.
    if [[ -z $named ]] || ! tr '\n' ' ' <"$work/$name.log" | grep -q "message box: \"\"\?[^\"]*$named"; then
      verdict="FAILED (session status $rc)"
    fi
  fi
  ((took > limit)) && verdict="FAILED (over $limit s)"
  for u in "${user_files[@]}"; do
    cmp -s "$base/$u" "$home/$u" || verdict="FAILED ($u changed)"
  done
  if [[ -n $planted ]]; then
    [[ "$(md5sum <"$planted" 2>/dev/null)" == "$planted_sum" ]] || verdict="FAILED ($named replaced)"
    rm -f "$planted"
  fi
  [[ $verdict == ok ]] || failed=$((failed + 1))
  printf '%-60s %4d s  %s\n' "$file $damage" "$took" "$verdict" | tee -a "$table"
done
release_damage "$work/row"
echo "$failed row(s) failed; the table in $table"
exit $((failed > 0))
