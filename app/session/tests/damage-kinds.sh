# The kinds of damage a file of the suite's data folder meets when a disk
# fills up or a machine stops mid-write, for the damaged-files tables to
# source:
#
#   damage PATH KIND     damages the file (or, for the kinds marked so, the
#                        folder that holds it) at PATH
#   DAMAGE_KINDS         every kind, in the tables' order
#   spelled_twice FOLDER the names there spelled two ways
#   run_in_parts ...     a table's rows in parts side by side
#
# Kinds:
#   empty          0 bytes
#   cut-10 cut-50  the first 10 % or half of the file
#   cut-last-byte  all but the last byte
#   random         random bytes of the file's length
#   fill-ff fill-7f  the file's length of 0xFF or 0x7F
#   extreme-words  each 32-bit word of the first 64 bytes at 0x7FFFFFFF,
#                  the largest signed size or count a field can hold
#   folder         a folder in the file's place
#   read-only      the file as it is, without write permission: for root
#                  (who writes past the permission bits) the file is made
#                  immutable as well, which stops root too; where that cannot
#                  be done (a file system without the attribute, a container
#                  without the capability) `damage` says "skipped: cannot make
#                  read-only" and returns 3, and the row proves nothing
#   parent-is-file the folder that holds the file replaced by a file
#
#   release_damage DIR   undoes what stops a damaged folder from being
#                        removed or copied (the read-only kind's immutability)
#
# A test that sources this file needs bash and coreutils only (and chattr,
# from e2fsprogs, for the read-only kind when run as root).

DAMAGE_KINDS=(empty cut-10 cut-50 cut-last-byte random fill-ff fill-7f extreme-words folder read-only
  parent-is-file)

# The file cut to a part of its length, in hundredths.
damage_cut() { local size; size=$(stat -c %s "$1"); truncate -s $((size * $2 / 100)) "$1"; }

# The file's length of one byte (given as octal for tr).
damage_fill() { head -c "$(stat -c %s "$1")" /dev/zero | tr '\000' "$2" >"$1.x" && mv "$1.x" "$1"; }

# Permission bits do not stop root, as whom the tables run here and in CI:
# an immutable file stops every writer. The attribute is checked after it is
# set, as a file system may take the call and keep no attribute.
damage_read_only() {
  chmod a-w "$1"
  ((EUID != 0)) && return 0
  local flags
  if chattr +i "$1" 2>/dev/null && flags=$(lsattr -d "$1" 2>/dev/null) && [[ ${flags%% *} == *i* ]]; then return 0; fi
  echo "skipped: cannot make read-only ($1)"
  return 3
}

release_damage() {
  [[ -e $1 ]] || return 0
  ((EUID == 0)) && chattr -R -i "$1" 2>/dev/null
  chmod -R u+w "$1" 2>/dev/null
  return 0
}

damage() {
  local f=$1 kind=$2
  case $kind in
    empty) : >"$f" ;;
    cut-10) damage_cut "$f" 10 ;;
    cut-50) damage_cut "$f" 50 ;;
    cut-last-byte) truncate -s -1 "$f" ;;
    random) head -c "$(stat -c %s "$f")" /dev/urandom >"$f.x" && mv "$f.x" "$f" ;;
    fill-ff) damage_fill "$f" '\377' ;;
    fill-7f) damage_fill "$f" '\177' ;;
    extreme-words)
      local size words
      size=$(stat -c %s "$f")
      words=$((size < 64 ? size / 4 : 16))
      for ((i = 0; i < words; i++)); do printf '\xff\xff\xff\x7f'; done |
        dd of="$f" bs=1 conv=notrunc status=none
      ;;
    folder) rm -f "$f" && mkdir "$f" ;;
    read-only) damage_read_only "$f" ;;
    parent-is-file) local parent; parent=$(dirname "$f"); rm -rf "$parent" && echo user >"$parent" ;;
    *)
      echo "no damage kind $kind" >&2
      return 2
      ;;
  esac
}

# The paths under the folder that another path there spells with other
# letter case, one a line; none when every name has one spelling. Windows
# finds a name whatever its case, so the programs meet both as one, but on
# this disk they are two, and a damage made to one misses the other.
spelled_twice() {
  (cd "$1" && find . -mindepth 1 | sort -f | uniq -Di)
}

# run_in_parts PARTS WORK PREFIX SCRIPT ARGS...: the table's script once per
# part, side by side, each with a folder of its own (WORK/part-I) and every
# run on a Wine machine of its own (not the machine CTest lent the test);
# then the parts' tables as one (WORK/table.txt). Ends the calling script:
# status 0 when every part ran and no row failed.
run_in_parts() {
  local parts=$1 work=$2 prefix=$3 script=$4 i c status=0 children=()
  shift 4
  release_damage "$work"
  rm -rf "$work"
  mkdir -p "$work"
  for ((i = 0; i < parts; i++)); do
    env -u CTEST_RESOURCE_GROUP_0_MACHINE TVX_WINE_MACHINE=own WINEPREFIX="$prefix" \
      DAMAGED_PART=$i DAMAGED_WORK="$work/part-$i" \
      bash "$script" "$@" >"$work/part-$i.out" 2>&1 &
    children+=($!)
  done
  for c in "${children[@]}"; do wait "$c" || status=1; done
  cat "$work"/part-*/table.txt >"$work/table.txt" 2>/dev/null
  cat "$work/table.txt"
  for ((i = 0; i < parts; i++)); do
    [[ -f $work/part-$i/table.txt ]] || { echo "part $i did not run; see $work/part-$i.out"; status=1; }
  done
  echo "$(grep -c FAILED "$work/table.txt") row(s) failed; the table in $work/table.txt"
  exit $status
}
