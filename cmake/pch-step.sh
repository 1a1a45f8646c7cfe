#!/bin/bash
# The compiler launcher of the precompiled headers' targets: runs the
# compile through the compiler cache as every other compile does, and for
# the precompiled header itself (the compile whose output ends in .gch):
#
#  - lets the cache hand the header out as a hard link to its own copy
#    (CCACHE_HARDLINK), where every other output is decompressed out of a
#    compressed entry and written: a header of 75 to 165 MB took three to
#    four processor seconds so in each fresh clone. The cache stores such
#    an entry uncompressed, and removes an output before it compiles over
#    it. These entries are kept apart from the compressed ones (their own
#    namespace), which the cache would otherwise keep serving as before.
#    The link is then replaced by a copy of the tree's own (a tenth of a
#    second: the kernel copies within the page cache), so that no tree
#    shares the file with the cache or with another tree: the cache sets
#    the time stamp of a file it hands out, which would make every other
#    tree holding that file rebuild all that uses the header.
#  - writes a checksum of the header beside it (NAME.gch.sum), which the
#    cache hashes in its place for every compile that uses the header
#    (CCACHE_PCH_EXTSUM, scripts/common.sh): otherwise the first compiles
#    after the header was made each read the whole of it into memory to
#    hash it, a few processor seconds each.
#
#   pch-step.sh [LAUNCHER...] COMPILER ARGUMENTS...
#
# It runs for every build of such a header, through the cache or not, so
# that a checksum never outlives the header it was made of.
set -u -o pipefail
out="" previous=""
for a in "$@"; do
  [[ $previous == -o ]] && out=$a
  previous=$a
done
if [[ $out != *.gch ]]; then
  exec "$@"
fi
# No checksum of an older header may outlive it: a compile that fails
# leaves none, and the cache then hashes the header itself.
rm -f "$out.sum"
CCACHE_HARDLINK=1 CCACHE_NAMESPACE=tvx-pch-linked "$@" || exit
cp "$out" "$out.tmp" && mv -f "$out.tmp" "$out" || exit
sum=$(b2sum -l 128 <"$out") || exit 0
printf '%s\n' "${sum%% *}" >"$out.sum.tmp" && mv -f "$out.sum.tmp" "$out.sum"
exit 0
