# The kinds of damage a file of the suite's data folder meets when a disk
# fills up or a machine stops mid-write, for the damaged-files tables to
# source:
#
#   damage PATH KIND     damages the file (or, for the kinds marked so, the
#                        folder that holds it) at PATH
#   DAMAGE_KINDS         every kind, in the tables' order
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
#   read-only      the file as it is, without write permission
#   parent-is-file the folder that holds the file replaced by a file
#
# A test that sources this file needs bash and coreutils only.

DAMAGE_KINDS=(empty cut-10 cut-50 cut-last-byte random fill-ff fill-7f extreme-words folder read-only
  parent-is-file)

# The file cut to a part of its length, in hundredths.
damage_cut() { local size; size=$(stat -c %s "$1"); truncate -s $((size * $2 / 100)) "$1"; }

# The file's length of one byte (given as octal for tr).
damage_fill() { head -c "$(stat -c %s "$1")" /dev/zero | tr '\000' "$2" >"$1.x" && mv "$1.x" "$1"; }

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
    read-only) chmod a-w "$f" ;;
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
