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

# Configures (once) and builds one of the three builds: x86_64, i686, native.
build_tree() {
  local kind=$1 dir="$TVX_BUILD_DIR/$1"
  shift
  local args=(-G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
    -DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  case $kind in
    native) args+=(-DTVX_SANITIZE=ON) ;;
    *) args+=(-DCMAKE_TOOLCHAIN_FILE="$TVX_ROOT/cmake/toolchain-$kind-w64-mingw32.cmake"
      -DTVX_DEPS_PREFIX="$TVX_DEPS_DIR/$kind-w64-mingw32") ;;
  esac
  # Configure once; again whenever extra settings are given (they may differ
  # from the cached ones).
  if [[ ! -f $dir/build.ninja || $# -gt 0 ]]; then
    cmake -S "$TVX_ROOT" -B "$dir" "${args[@]}" "$@" >/dev/null
  fi
  cmake --build "$dir" -- -k 0
}

# A helper's own build: BUILD-DIR KIND FOLDERS (a ;-separated list). Builds
# only those folders, for working on one deliverable while others change.
build_only() {
  local dir=$1 kind=$2 only=$3
  TVX_BUILD_DIR=$dir build_tree "$kind" "-DTVX_ONLY=$only"
}
