#!/usr/bin/env bash
# The damaged-files table of the easy-mode program and the launcher: each
# file the program keeps for itself, or reads from the data folder, is
# damaged in turn (the kinds of damage-kinds.sh, and the damage that once
# stopped the programs), then the program's own run goes on that folder:
#
#   launcher  the scanner's button starts a batch of the six frames of a
#             strip of colour negatives (launcher_batch_e2e's
#             DamagedDataFolder run)
#   easy      the wizard from the film type through the index scan and the
#             adjust page's prescan of the chart to its picture saved at the
#             smallest size (easy_output_walk's EasyDamagedDataFolder run)
#
# A row passes when the run's steps are all done, or when a box of the
# program named the damaged file (for the launcher, also when its damaged
# batch settings read as the defaults, which start no batch; for the rows
# named_rows lists, only when a box named it); within the
# time limit; with the program ended once its window closed; and with the
# user's own files (the pictures saved before, a Master Setup) as the
# damage left them.
#
#   damaged-rows.sh PROGRAM BIN-FOLDER [ROW-PATTERN]
#
# Runs under scripts/wine-ctest.sh (a display and the Wine prefix in the
# environment). The data folders and each row's output are left in
# <build>/damaged-<program>/; table.txt there holds one line per row.
# DAMAGED_ROW_SECONDS sets the least time a row may take (300 s); a row may
# always take three times what the clean run took.
#
# DAMAGED_PARTS=N runs the rows in N parts side by side, each in a folder of
# its own (<build>/damaged-<program>/part-I) with a clean run of its own and
# every run on a Wine machine of its own.
set -uo pipefail
program=$1
bin=$(cd "$2" && pwd)
pattern=${3:-.}
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
scripts="$here/../../../scripts"
source "$here/damage-kinds.sh"
build=$(dirname "$bin")
work=${DAMAGED_WORK:-$build/damaged-$program}
prefix=${WINEPREFIX:-$build/wineprefix}
limit=${DAMAGED_ROW_SECONDS:-300}
parts=${DAMAGED_PARTS:-1}
part=${DAMAGED_PART:-}

# The files a program's installation brings (its own rows, with the kinds
# that damage a file itself), and the file a special row damages, when a box
# may name it.
own_files=()
own_kinds=()
declare -A special_files=()
# Rows (patterns) that pass only when a box named the damaged file: a
# damage the run's own steps cannot see.
named_rows=()
# Rows of a device fault: the simulator's setting for the run, and the
# pictures it must leave as the clean run left them.
declare -A faults=()
fault_cache=""
fault_renewed=""
case $program in
  launcher)
    driver=launcher_batch_e2e.exe filter='DamagedDataFolder.*' setting=LAUNCHER
    files=(
      prefs/batch/preference.dat
      prefs/batch/ScanInfo135.cache
      prefs/standard/Cache/PRE_S_01_135.bmp
      prefs/standard/Cache/PRE01_135.bmp
      prefs/QS_Varo88_2.dat
      prefs/QS_Varo88_2_Base.dat
    )
    # The launcher's record: the frame counts of a holder that reports none
    # (byte offsets 2156 and 2160) and slot 0's film type (1964) at
    # 0x7F7F7F7F; the texts that name no place for the pictures (the
    # monitor profile, the correction Job, the other program) without their
    # terminators.
    declare -A specials=(
      [preference-extreme-counts]='for at in 1964 2156 2160; do printf "\x7f\x7f\x7f\x7f" | dd of=prefs/batch/preference.dat bs=1 seek=$at conv=notrunc status=none; done'
      [preference-unterminated-texts]='for at in 80 400 1700; do head -c 260 /dev/zero | tr "\000" Q | dd of=prefs/batch/preference.dat bs=1 seek=$at conv=notrunc status=none; done'
    )
    user_files=(destination/ScanImage0001.tif destination/ScanImage0006.tif prefs/batch/users/Mine/preference.dat)
    # The damage the launcher must tell once, naming the file: its batch
    # settings or its ScanInfo cache that cannot be stored, or a folder in
    # their place.
    told_rows=("prefs/batch/preference.dat|read-only" "prefs/batch/preference.dat|folder"
      "prefs/batch/ScanInfo135.cache|read-only" "prefs/batch/ScanInfo135.cache|folder")
    ;;
  easy)
    driver=easy_output_walk.exe filter='EasyDamagedDataFolder.*' setting=EASY
    files=(
      prefs/EasyScan/ScanInfo135.cache
      prefs/EasyScan/Cache/PRE_S_01_135.bmp
      prefs/EasyScan/Cache/IDX_S_01_135.bmp
      prefs/QS_Varo88_2.dat
      prefs/QS_Varo88_2_Base.dat
    )
    declare -A specials=(
      [idx-s-cut-1000]='truncate -s 1000 prefs/EasyScan/Cache/IDX_S_01_135.bmp'
      [pre-s-cut-5000]='truncate -s 5000 prefs/EasyScan/Cache/PRE_S_01_135.bmp'
    )
    user_files=(out/chart01.tif)
    # The damage the program must tell once, naming the file, while the
    # run goes on whole: its ScanInfo file that cannot be stored.
    told_rows=("prefs/EasyScan/ScanInfo135.cache|read-only" "prefs/EasyScan/ScanInfo135.cache|folder")
    # ---- The installation's own files: the skins' pictures and the
    # output sizes' Jobs. A damaged one must not stop the wizard silently (a
    # crash at start, a blank button, a picture of the wrong size): the run
    # passes when the picture is saved as asked or a box names the file. The
    # kinds that damage a file itself (a damaged folder names the folder).
    own_files=(
      EasyScan/Page0/L01.0.0.640.560.BASE.BAS.DEF.bmp
      EasyScan/Page1/L09.512.512.624.548.NEXT.BTN.OFF.bmp
      EasyScan/Page1/L07.16.512.128.548.QUIT.BTN.OFF.bmp
      Job/EasyScan/640x480.135
    )
    own_kinds=(empty cut-50 cut-last-byte random extreme-words folder)
    specials+=(
      [skin-base-cut-5000]='truncate -s 5000 EasyScan/Page0/L01.0.0.640.560.BASE.BAS.DEF.bmp'
      [quit-picture-missing]='rm EasyScan/Page1/L07.16.512.128.548.QUIT.BTN.OFF.bmp'
    )
    special_files=([skin-base-cut-5000]=L01.0.0.640.560.BASE.BAS.DEF.bmp
      [quit-picture-missing]=L07.16.512.128.548.QUIT.BTN.OFF.bmp)
    # A skin picture the wizard cannot show leaves a blank control and the
    # run goes on to its picture: only the box naming the file tells.
    named_rows=("EasyScan/*" "special|skin-base-cut-5000" "special|quit-picture-missing")
    # ---- end of the installation's own files ----
    # A medium error in the middle of the index scan's read: the run goes
    # on (the box answered), but no thumbnail or preview of the film may be
    # replaced by a picture of the failed read, nor lost; only the chart's
    # preview, which the adjust page may make anew, may change.
    faults=([index-scan-medium-error]='QS_SIMULATED_FAULT=medium-error@4')
    fault_cache=prefs/EasyScan/Cache
    fault_renewed=PRE_S_01_135.bmp
    ;;
  *)
    echo "no program $program (easy or launcher)" >&2
    exit 2
    ;;
esac

if ((parts > 1)) && [[ -z $part ]]; then
  run_in_parts "$parts" "$work" "$prefix" "${BASH_SOURCE[0]}" "$program" "$bin" "$pattern"
fi

windows_path() { echo "Z:${1//\//\\}"; }

# One run of the program's driver on a data folder; its output into the log.
# A fourth argument of 1: the row must be told once (told_rows).
run_env=()
run() {
  local home=$1 damaged=$2 log=$3
  env "${run_env[@]}" "${setting}_DATA_FOLDER=$(windows_path "$home")" "${setting}_DAMAGED_FILE=$damaged" \
    "${setting}_EXPECT_TOLD=${4:-0}" \
    "${setting}_ROW_SECONDS=$limit" \
    timeout $((limit + 120)) bash "$scripts/wine-run" --prefix "$prefix" "$bin/$driver" --gtest_filter="$filter" \
    >"$log" 2>&1
}

# The folder every row starts from: one clean run's data folder, with the
# user's own files beside the program's. It is made where every row runs,
# since the settings name their folders by full path (the launcher's
# destination), and then set aside.
release_damage "$work"
rm -rf "$work"
mkdir -p "$work/row"
base="$work/base"
clean_start=$(date +%s)
if ! run "$work/row" "" "$work/clean.log"; then
  echo "the clean run failed; see $work/clean.log"
  exit 1
fi
mv "$work/row" "$base"
# The folder has one spelling of each name (the suite's "prefs", which the
# programs' "Prefs\..." find), and the table names them as spelled: a
# damage then meets the file the program reads.
twice=$(spelled_twice "$base")
if [[ -n $twice ]]; then
  echo "the clean run left names spelled two ways:" $twice
  exit 1
fi
clean_took=$(($(date +%s) - clean_start))
((3 * clean_took > limit)) && limit=$((3 * clean_took))
echo "the clean run took $clean_took s; a row may take $limit s" | tee "$work/limit.txt"
if [[ $program == launcher ]]; then
  settings=$base/prefs/batch/preference.dat
  mkdir -p "$(dirname "$settings")/users/Mine"
  cp "$settings" "$(dirname "$settings")/users/Mine/preference.dat"
fi

rows=()
for f in "${files[@]}"; do
  for d in "${DAMAGE_KINDS[@]}"; do rows+=("$f|$d"); done
done
for f in "${own_files[@]}"; do
  for d in "${own_kinds[@]}"; do rows+=("$f|$d"); done
done
for s in "${!specials[@]}"; do rows+=("special|$s"); done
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
  kind=${row#*|}
  name=$(echo "$row" | tr '/|' '__')
  home="$work/row"
  release_damage "$home"
  rm -rf "$home"
  cp -a "$base" "$home"
  named=""
  # A damage that could not be made (a file the clean run did not leave
  # where the row names it) fails the row: it would run on a whole folder.
  made=yes
  run_env=()
  if [[ $file == fault ]]; then
    run_env=("${faults[$kind]}")
  elif [[ $file == special ]]; then
    (cd "$home" && set -e && eval "${specials[$kind]}") || made=no
    named=${special_files[$kind]:-}
  else
    f=$home/$file
    if [[ ! -e $f ]]; then
      made=no
    elif ! skip=$(damage "$f" "$kind"); then
      if [[ $skip == skipped:* ]]; then
        printf '%-60s %4s    %s\n' "$file $kind" - "$skip" | tee -a "$table"
        continue
      fi
      made=no
    fi
    named=$(basename "$file")
  fi
  if [[ $made == no ]]; then
    printf '%-60s %4s    %s\n' "$file $kind" - "FAILED (the damage could not be made)" | tee -a "$table"
    failed=$((failed + 1))
    continue
  fi
  # The user's files as the damage left them (a damaged folder may have
  # taken some with it): the run must leave these as they are.
  before=()
  for u in "${user_files[@]}"; do
    p=$home/$u
    [[ -f $p ]] && before+=("$u $(md5sum <"$p")")
  done
  start=$(date +%s)
  must_tell=0
  for t in "${told_rows[@]}"; do [[ $t == "$row" ]] && must_tell=1; done
  run "$home" "$named" "$work/$name.log" "$must_tell"
  rc=$?
  took=$(($(date +%s) - start))
  outcome=$(grep -m1 '^outcome:' "$work/$name.log" | cut -c10-)
  verdict=ok
  if [[ $file == fault ]]; then
    # The fault may fail the run; what counts is what it left.
    changed=$(cd "$base/$fault_cache" && for c in *; do
      [[ $c == "$fault_renewed" ]] || cmp -s "$c" "$home/$fault_cache/$c" || echo "$c"
    done)
    [[ -z $changed ]] || verdict="FAILED (pictures replaced or lost: $(echo $changed))"
  elif ((rc != 0)); then
    verdict="FAILED (${outcome:-no outcome, status $rc})"
  fi
  grep -q '^ended when its window closed: yes' "$work/$name.log" || verdict="FAILED (did not end: ${outcome:-status $rc})"
  if ((must_tell)) && ! grep -q '^told once: yes' "$work/$name.log"; then
    verdict="FAILED (not told once: $(grep -m1 '^told once:' "$work/$name.log" | cut -c12-))"
  fi
  for t in "${named_rows[@]}"; do
    if [[ $row == $t ]] && [[ $outcome != *"(a box named the file)"* ]]; then
      verdict="FAILED (no box named the file: ${outcome:-status $rc})"
    fi
  done
  ((took > limit + 60)) && verdict="FAILED (over $limit s)"
  for entry in "${before[@]}"; do
    u=${entry%% *}
    [[ "$u $(md5sum <"$home/$u" 2>/dev/null)" == "$entry" ]] || verdict="FAILED ($u changed)"
  done
  [[ $verdict == ok ]] || failed=$((failed + 1))
  printf '%-60s %4d s  %s  [%s]\n' "$file $kind" "$took" "$verdict" "$outcome" | tee -a "$table"
done
release_damage "$work/row"
echo "$failed row(s) failed; the table in $table"
exit $((failed > 0))
