# Settings shared by the build and test scripts; sourced, not run.

TVX_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# Third-party libraries cross-built for the two Windows targets; outside the
# repository so that a fresh clone reuses them.
TVX_DEPS_DIR="${TVX_DEPS_DIR:-/var/cache/tvx-deps}"
TVX_BUILD_DIR="${TVX_BUILD_DIR:-$TVX_ROOT/build}"
TVX_TRIPLETS=(x86_64-w64-mingw32 i686-w64-mingw32)
export CCACHE_DIR="${CCACHE_DIR:-/var/cache/tvx-ccache}"
# Paths relative to the checkout, so that a fresh clone in another folder
# (as CI makes) still hits the cache.
export CCACHE_BASEDIR="$TVX_ROOT" CCACHE_NOHASHDIR=1
# The test programs' precompiled header: ccache may use it when the macros
# and time macros of the compile are hashed as they are.
export CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:-pch_defines,time_macros}"
# Include files from the compiler's dependency list (Ninja asks for one
# anyway): a compile that misses the cache does not run the preprocessor
# first, which an empty cache pays on every file.
export CCACHE_DEPEND="${CCACHE_DEPEND:-1}"
# Hashes of the files a compile includes, kept by inode and time stamps
# between compiles: every test file includes the 74 MB precompiled header,
# which a cache hit would otherwise read and hash in full (about a second of
# processor time each, most of a warm build's compile time).
export CCACHE_INODECACHE="${CCACHE_INODECACHE:-1}"

log() { printf '[%s] %s\n' "$(date +%H:%M:%S)" "$*" >&2; }
die() { log "error: $*"; exit 1; }

# Sets CPU_SECONDS to the processor time (user + system, seconds) that this
# shell's finished children have used so far. `times` must run in this shell
# itself: in a command substitution it would see only the subshell's children.
cpu_seconds() {
  local f
  f=$(mktemp)
  times >"$f"
  CPU_SECONDS=$(awk 'NR == 2 { s = 0
    for (i = 1; i <= 2; i++) { split($i, a, "m"); sub("s", "", a[2]); s += a[1] * 60 + a[2] }
    printf "%.1f", s }' "$f")
  rm -f "$f"
}

# stage NAME COMMAND...: runs one stage of a build or test run and prints how
# long it took, on the clock and in processor time (which a busy machine
# disturbs less). scripts/ci-budget.sh reads these lines.
stage() {
  local name=$1 start=$EPOCHREALTIME cpu0 rc=0
  shift
  cpu_seconds
  cpu0=$CPU_SECONDS
  log "== $name"
  "$@" || rc=$?
  cpu_seconds
  log "$(awk -v n="$name" -v s="$start" -v e="$EPOCHREALTIME" -v c0="$cpu0" -v c1="$CPU_SECONDS" \
    'BEGIN { printf "== %s: %.1f s wall, %.1f s CPU", n, e - s, c1 - c0 }')"
  return $rc
}

# configure_and_build DIR KIND [CMAKE SETTINGS...]: configures DIR as one of
# the three builds (x86_64, i686, native) when it is new or its settings
# changed since the last configure, then builds it.
configure_and_build() {
  local dir=$1 kind=$2
  shift 2
  local args=(-G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
    -DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache
    -DTVX_ONLY= -DTVX_DEBUG_INFO="${TVX_DEBUG_INFO:-OFF}"
    -DTVX_SCENE_DIR="$TVX_DEPS_DIR/scenes" -DCMAKE_UNITY_BUILD=ON)
  # Unity batches of sixteen sources (eight in the native build, whose
  # instrumented code generation rather than the headers is most of a compile).
  case $kind in
    native) args+=(-DTVX_SANITIZE=ON -DCMAKE_UNITY_BUILD_BATCH_SIZE=8) ;;
    x86_64 | i686) args+=(-DCMAKE_UNITY_BUILD_BATCH_SIZE=16
      -DCMAKE_TOOLCHAIN_FILE="$TVX_ROOT/cmake/toolchain-$kind-w64-mingw32.cmake"
      -DTVX_DEPS_PREFIX="$TVX_DEPS_DIR/$kind-w64-mingw32") ;;
    *) die "no build kind $kind (x86_64, i686 or native)" ;;
  esac
  args+=("$@")
  # The settings of the last configure, so that a tree that build_only
  # narrowed is widened again by build_tree (later settings win).
  local stamp=$dir/.tvx-settings
  if [[ ! -f $dir/build.ninja || $(cat "$stamp" 2>/dev/null) != "${args[*]}" ]]; then
    cmake -S "$TVX_ROOT" -B "$dir" "${args[@]}" >/dev/null
    printf '%s' "${args[*]}" >"$stamp"
  fi
  cmake --build "$dir" -- -k 0
}

# build_tree KIND [CMAKE SETTINGS...]: the whole of one build in
# $TVX_BUILD_DIR/KIND, as CI builds it: without debugging information unless
# TVX_DEBUG_INFO=ON.
build_tree() {
  local kind=$1
  shift
  configure_and_build "$TVX_BUILD_DIR/$kind" "$kind" "$@"
}

# build_only BUILD-DIR KIND FOLDERS: a developer's own build in BUILD-DIR of
# only those folders (a ;-separated list, common always included), for
# working on one deliverable while others change; with debugging information
# unless TVX_DEBUG_INFO=OFF.
build_only() {
  local dir=$1 kind=$2 only=$3
  TVX_DEBUG_INFO=${TVX_DEBUG_INFO:-ON} configure_and_build "$dir" "$kind" "-DTVX_ONLY=$only"
}
