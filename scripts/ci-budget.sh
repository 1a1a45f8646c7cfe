#!/usr/bin/env bash
# Measures what CI costs, as a new machine would meet it: a fresh clone of
# this repository, a compiler cache of its own that starts empty, pinned to
# two processors, running `.ci/run`. Prints each stage's wall and processor
# time, the total against the budget, and the five slowest translation units
# of each build (from Ninja's log).
#
#   ci-budget.sh [--cpus 0,1] [--ref REV] [--warm] [--cache DIR] [--cold-deps]
#                [--keep DIR] [--budget MIN] [--warm-budget MIN] [-- COMMAND...]
#
#   --cpus LIST      processors to run on (taskset list; default 0,1)
#   --ref REV        the commit to measure (default: HEAD; uncommitted
#                    changes are not measured)
#   --warm           then run again in a second fresh clone with the cache the
#                    first run filled: the warm-cache figure
#   --cache DIR      measure only a warm-cache run, with the compiler cache in
#                    DIR as it is (one that an earlier run filled: its
#                    DIR/ccache with --keep DIR); it is used, not emptied
#   --cold-deps      build the dependency prefix from nothing too (a fresh
#                    machine's first run); otherwise the machine's prefix is
#                    used as it is
#   --keep DIR       work in DIR and leave it (default: a temporary folder,
#                    removed at the end)
#   --budget MIN     the limit of a cold-cache run (default 30)
#   --warm-budget MIN  the limit of a warm-cache run (default 8)
#   -- COMMAND...    run this in the clone instead of `bash .ci/run`
#
# Exit status: 0 when every run passed within its budget, 1 otherwise.
# The machine may be shared: the load average is printed before and after;
# processor time is disturbed by other load much less than wall time.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/common.sh"

cpus=0,1 ref=HEAD warm=0 cache="" cold_deps=0 keep="" budget=30 warm_budget=8
command=(bash .ci/run)
while (($#)); do
  case $1 in
    --cpus) cpus=$2; shift 2 ;;
    --ref) ref=$2; shift 2 ;;
    --warm) warm=1; shift ;;
    --cache) cache=$(cd "$2" && pwd); shift 2 ;;
    --cold-deps) cold_deps=1; shift ;;
    --keep) keep=$2; shift 2 ;;
    --budget) budget=$2; shift 2 ;;
    --warm-budget) warm_budget=$2; shift 2 ;;
    --) shift; command=("$@"); break ;;
    -h | --help) sed -n '2,/^set -e/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
    *) die "unknown option $1 (see --help)" ;;
  esac
done

if [[ -n $keep ]]; then
  work=$keep
  mkdir -p "$work"
else
  work=$(mktemp -d "${TMPDIR:-/tmp}/ci-budget.XXXXXX")
  trap 'rm -rf "$work"' EXIT
fi
commit=$(git -C "$TVX_ROOT" rev-parse --verify "$ref^{commit}")

load() { cut -d' ' -f1-3 /proc/loadavg; }

# slowest_units BUILD-DIR: the five slowest compile steps of a build, and the
# summed time of compiles and links (steps overlap, so sums exceed the wall).
slowest_units() {
  local log=$1/.ninja_log
  [[ -f $log ]] || return 0
  awk 'NR > 1 && $4 ~ /\.(obj|o|gch|pch)$/ { printf "%9.1f s  %s\n", ($2 - $1) / 1000, $4 }' "$log" |
    sort -rn | head -n5
  awk 'NR > 1 { d = ($2 - $1) / 1000
         if ($4 ~ /\.(obj|o|gch|pch)$/) { c += d; nc++ } else if ($4 ~ /\.(exe|dll|gex|GIM)$|\/bin\/[^.\/]+$/) { l += d; nl++ } }
       END { printf "  compiles: %d, %.0f s in all; links: %d, %.0f s in all\n", nc, c, nl, l }' "$log"
  echo "  the five costliest targets (their compiles summed):"
  awk 'NR > 1 && match($4, /CMakeFiles\/[^\/]+\.dir\//) {
         t = substr($4, RSTART + 11, RLENGTH - 16); s[t] += ($2 - $1) / 1000; n[t]++ }
       END { for (t in s) printf "%9.1f s  %s (%d compiles)\n", s[t], t, n[t] }' "$log" |
    sort -rn | head -n5
}

# measure NAME CLONE-DIR LIMIT-MINUTES: one run of the command in a fresh
# clone; prints the report and returns 1 when it failed or ran over.
measure() {
  local name=$1 dir=$2 limit=$3 out="$work/$1.log" rc=0
  rm -rf "$dir"
  git clone --quiet --no-local --no-checkout "$TVX_ROOT" "$dir"
  git -C "$dir" checkout --quiet "$commit"
  local load0 start end
  load0=$(load)
  start=$EPOCHREALTIME
  (cd "$dir" && taskset -c "$cpus" "${command[@]}") >"$out" 2>&1 || rc=$?
  end=$EPOCHREALTIME
  local total
  total=$(awk -v s="$start" -v e="$end" 'BEGIN { printf "%.1f", e - s }')

  echo
  echo "== $name: commit ${commit:0:12}, processors $cpus ($(taskset -c "$cpus" nproc) cores)"
  echo "load average before: $load0, after: $(load)"
  echo "log: $out"
  printf '%-36s %9s %9s\n' stage "wall s" "CPU s"
  # "== NAME: W s wall, C s CPU" (older commits print "== NAME: W s").
  sed -n -e 's/^\[[0-9:]*\] == \(.*\): \([0-9.]*\) s wall, \([0-9.]*\) s CPU$/\1|\2|\3/p' \
    -e 's/^\[[0-9:]*\] == \(.*\): \([0-9.]*\) s$/\1|\2|-/p' "$out" |
    awk -F'|' '{ printf "%-36s %9.1f %9s\n", $1, $2, $3 }'
  awk -v t="$total" -v l="$limit" 'BEGIN { printf "%-36s %9.1f   (%.1f min; budget %s min)\n", "total", t, t / 60, l }'
  local b
  for b in "$dir"/build/*/; do
    [[ -f $b/.ninja_log ]] || continue
    echo "slowest translation units, $(basename "$b"):"
    slowest_units "$b"
  done
  if ((rc != 0)); then
    echo "RESULT: FAILED (exit status $rc); the last lines of the log:"
    tail -n 30 "$out"
    return 1
  fi
  if awk -v t="$total" -v l="$limit" 'BEGIN { exit !(t > l * 60) }'; then
    echo "RESULT: OVER BUDGET"
    return 1
  fi
  echo "RESULT: passed within budget"
}

if [[ -n $cache ]]; then
  export CCACHE_DIR=$cache
else
  export CCACHE_DIR="$work/ccache"
  rm -rf "$CCACHE_DIR"
  mkdir -p "$CCACHE_DIR"
fi
if ((cold_deps)); then
  export TVX_DEPS_DIR="$work/deps"
  rm -rf "$TVX_DEPS_DIR"
fi
# Each clone builds in its own folder.
unset TVX_BUILD_DIR

status=0
if [[ -n $cache ]]; then
  measure warm-cache "$work/clone-warm" "$warm_budget" || status=1
  exit $status
fi
measure cold-cache "$work/clone-cold" "$budget" || status=1
if ((warm)); then
  # The dependency prefix is warm after the first run in any case.
  measure warm-cache "$work/clone-warm" "$warm_budget" || status=1
fi
exit $status
