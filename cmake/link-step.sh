#!/bin/bash
# GCC's link step (collect2) of the Windows builds: runs lld, and keeps what
# each link made in a cache beside the compiler cache, so that a fresh clone
# whose objects all come from the compiler cache gets its programs and
# libraries back without linking them again (most of a warm build's
# processor time was links: about half a second each, over a hundred and
# sixty of them in the two Windows builds).
#
#   link-step.sh LLD BUILD-DIR SOURCE-DIR SOURCE-FROM-BUILD LINKER-ARGUMENTS...
#
# (SOURCE-FROM-BUILD: the source folder's path relative to the build folder,
# in which the link runs.)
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
# $TVX_LINK_CACHE_MB megabytes (default 2048), the entries made first
# removed first. GCC's collect2 in the build folder sources this script.
set -u -o pipefail
lld=$1 build=$2 source=$3 source_from_build=$4
shift 4

cache=${TVX_LINK_CACHE:-${CCACHE_DIR:+$CCACHE_DIR/tvx-links}}
# Ours are named from the build folder, where the builds run their links.
if [[ -z $cache || $cache == off || ${CCACHE_DISABLE:-0} == 1 || $PWD != "$build" ]]; then
  exec "$lld" "$@"
fi

out="" implib="" next="" key_args=() files=() dirs=() libs=()
for a in "$@"; do
  case $next in
    out | implib)
      # An output: named in the key, never read for it.
      [[ $next == out ]] && out=$a || implib=$a
      next="" key_args+=("$a")
      continue ;;
    plugin) next=""; continue ;;
    L) dirs+=("$a") next="" ;;
  esac
  case $a in
    -o) next=out key_args+=(-o); continue ;;
    --out-implib) next=implib key_args+=(--out-implib); continue ;;
    --out-implib=*) implib=${a#--out-implib=} key_args+=("$a"); continue ;;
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
  key_args+=("$a")
done
# Without an output or with an argument this script does not know the
# meaning of, no caching: the link runs as it is.
if [[ -z $out || -n $next ]]; then
  exec "$lld" "$@"
fi
# Every file a -l could find: a superset of what the linker reads.
declare -A seen=()
for l in "${libs[@]}"; do
  [[ -n ${seen[$l]+x} ]] && continue
  seen[$l]=1
  for d in "${dirs[@]}"; do
    for f in "$d/lib$l.dll.a" "$d/$l.dll.a" "$d/lib$l.a" "$d/$l.lib" "$d/lib$l.lib" "$d/$l"; do
      [[ -f $f ]] && files+=("$f")
    done
  done
done

# Ours (in the build or source folder) are named from the build folder.
ours=() theirs=()
for f in "${files[@]}"; do
  case $f in
    "$build"/*) ours+=("${f#"$build"/}") ;;
    "$source"/*) ours+=("$source_from_build/${f#"$source"/}") ;;
    /*) theirs+=("$f") ;;
    *) ours+=("$f") ;;
  esac
done

# The key: the arguments with the two folders as placeholders (so that
# another clone's link has the same), what is known of the other files, and
# the contents of ours, named from the build folder (the same in every
# clone). As few processes as can be: each costs more here than the
# hashing (a fork of this shell alone about 25 ms of processor time), so
# each command substitution is one program and no pipeline, and the text
# hashed last is handed over as a here-string.
key_args=("${key_args[@]//"$build"/@build@}")
key_args=("${key_args[@]//"$source"/@source@}")
printf -v text '%s\n' "link-step 2" "${key_args[@]}"
known=$(stat -L -c '%n %s %Y' -- "$lld" "${theirs[@]}") || exec "$lld" "$@"
text+=$known
if ((${#ours[@]} > 0)); then
  sums=$(b2sum -l 128 -- "${ours[@]}") || exec "$lld" "$@"
  text+=$'\n'$sums
fi
key=$(b2sum -l 160 <<<"$text") || exec "$lld" "$@"
key=${key%% *}
entry=$cache/${key:0:2}/$key

# A hit: the outputs copied out of the cache (a failed copy links anew). A
# program's link names an import library too, which lld writes only when
# the program exports something: the entry has one when the link made one.
if [[ -f $entry/out ]]; then
  if cp -f "$entry/out" "$out" 2>/dev/null &&
    { [[ -z $implib || ! -f $entry/implib ]] || cp -f "$entry/implib" "$implib" 2>/dev/null; }; then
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

# Now and then, the oldest entries (by when they were made) go once the
# cache is over its size.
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
