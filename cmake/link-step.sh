#!/bin/bash
# GCC's link step (collect2) of the Windows builds: runs lld, and keeps what
# each link made in a cache beside the compiler cache, so that a fresh clone
# whose objects all come from the compiler cache gets its programs and
# libraries back without linking them again (most of a warm build's
# processor time was links: about half a second each, over a hundred and
# sixty of them in the two Windows builds).
#
#   link-step.sh LLD BUILD-DIR SOURCE-DIR LINKER ARGUMENTS...
#
# A link is known by the arguments it is given (the build and source folders
# written as placeholders, so another clone gives the same ones) and by what
# it reads: the contents of every file named on the command line or found
# for a -l library in a -L folder of the build or source tree, and the path,
# size and time of every other (the system's and the dependency prefix's
# libraries, which change only when they are installed anew). The linker
# plugin's options name a temporary file and are left out; nothing here is
# compiled for link-time optimisation. The cache lives in
# $TVX_LINK_CACHE, by default $CCACHE_DIR/tvx-links (kept where the
# compiler cache is kept); none when neither is set, or with
# CCACHE_DISABLE=1 or TVX_LINK_CACHE=off. It keeps about
# $TVX_LINK_CACHE_MB megabytes (default 2048), the entries used longest ago
# removed first.
set -u
lld=$1 build=$2 source=$3
shift 3

cache=${TVX_LINK_CACHE:-${CCACHE_DIR:+$CCACHE_DIR/tvx-links}}
if [[ -z $cache || $cache == off || ${CCACHE_DISABLE:-0} == 1 ]]; then
  exec "$lld" "$@"
fi

# The folder placeholders of an argument or path.
relative() {
  local a=${1//"$build"/@build@}
  REPLY=${a//"$source"/@source@}
}

out="" implib="" next="" key_args=() files=() dirs=() libs=()
for a in "$@"; do
  case $next in
    out | implib)
      # An output: named in the key, never read for it.
      [[ $next == out ]] && out=$a || implib=$a
      next=""
      relative "$a"
      key_args+=("$REPLY")
      continue ;;
    plugin) next=""; continue ;;
    L) dirs+=("$a") next="" ;;
  esac
  case $a in
    -o) next=out key_args+=(-o); continue ;;
    --out-implib) next=implib key_args+=(--out-implib); continue ;;
    --out-implib=*) implib=${a#--out-implib=}; relative "$a"; key_args+=("$REPLY"); continue ;;
    -plugin) next=plugin; continue ;;
    -plugin-opt=* | --plugin-opt=*) continue ;;
    -L) next=L ;;
    -L*) dirs+=("${a#-L}") ;;
    -l) exec "$lld" "$@" ;; # only the joined form -lNAME is read here
    -l*) libs+=("${a#-l}") ;;
    @*) exec "$lld" "$@" ;; # a response file's arguments are not read here
    -*) ;;
    *) [[ -f $a ]] && files+=("$a") ;;
  esac
  relative "$a"
  key_args+=("$REPLY")
done
# Without an output or with an argument this script does not know the
# meaning of, no caching: the link runs as it is.
if [[ -z $out || -n $next ]]; then
  exec "$lld" "$@"
fi
# Every file a -l could find: a superset of what the linker reads.
for l in "${libs[@]}"; do
  for d in "${dirs[@]}"; do
    for f in "$d/lib$l.dll.a" "$d/$l.dll.a" "$d/lib$l.a" "$d/$l.lib" "$d/lib$l.lib" "$d/$l"; do
      [[ -f $f ]] && files+=("$f")
    done
  done
done

ours=() theirs=()
for f in "${files[@]}"; do
  case $f in
    /*) case $f in "$build"/* | "$source"/*) ours+=("$f") ;; *) theirs+=("$f") ;; esac ;;
    *) ours+=("$f") ;;
  esac
done

key=$({
  printf '%s\n' "link-step 1" "$lld"
  stat -L -c '%n %s %Y' -- "$lld"
  printf '%s\n' "${key_args[@]}"
  if ((${#theirs[@]})); then
    stat -L -c '%n %s %Y' -- "${theirs[@]}"
  fi
  if ((${#ours[@]})); then
    b2sum -l 128 -- "${ours[@]}"
  fi
} | { while IFS= read -r line; do relative "$line"; printf '%s\n' "$REPLY"; done; } |
  b2sum -l 160) || exec "$lld" "$@"
key=${key%% *}
entry=$cache/${key:0:2}/$key

# A hit: the outputs copied out of the cache (a failed copy links anew). A
# program's link names an import library too, which lld writes only when
# the program exports something: the entry has one when the link made one.
if [[ -f $entry/out ]]; then
  if cp -f "$entry/out" "$out" 2>/dev/null &&
    { [[ -z $implib || ! -f $entry/implib ]] || cp -f "$entry/implib" "$implib" 2>/dev/null; }; then
    touch "$entry" 2>/dev/null
    exit 0
  fi
fi

[[ -n $implib ]] && rm -f "$implib"
"$lld" "$@" || exit
# Stored under a temporary name and renamed into place, so that a link
# running beside this one never sees half an entry.
mkdir -p "$cache/${key:0:2}" 2>/dev/null || exit 0
tmp=$(mktemp -d "$cache/${key:0:2}/.tmp.XXXXXX" 2>/dev/null) || exit 0
if cp "$out" "$tmp/out" && { [[ -z $implib || ! -f $implib ]] || cp "$implib" "$tmp/implib"; }; then
  mv -T "$tmp" "$entry" 2>/dev/null
fi
rm -rf "$tmp"

# Now and then, the oldest entries go once the cache is over its size.
if ((RANDOM % 16 == 0)); then
  limit=$((${TVX_LINK_CACHE_MB:-2048} * 1024))
  du -sk "$cache"/*/*/ 2>/dev/null |
    while read -r size path; do
      printf '%s %s %s\n' "$(stat -c %Y "$path" 2>/dev/null || echo 0)" "$size" "$path"
    done | sort -rn |
    awk -v limit="$limit" '{ total += $2; if (total > limit) print $3 }' |
    while IFS= read -r path; do
      rm -rf "$path"
    done
fi
exit 0
