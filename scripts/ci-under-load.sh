#!/usr/bin/env bash
# Runs CI as a loaded machine meets it: `bash .ci/run` in a fresh clone while
# Debian's `stress` keeps twice as many processor-bound workers busy as the
# machine has processors, so that its verdict can be seen not to depend on
# the load. Prints the load average every minute, the run's result and its
# time.
#
#   ci-under-load.sh [--ref REV] [--factor N] [--clone DIR] [--keep] [-- COMMAND...]
#
#   --ref REV     the commit to run (default HEAD; uncommitted changes are
#                 not run)
#   --factor N    workers per processor (default 2)
#   --clone DIR   where to clone (made afresh; left at the end)
#   --keep        leave the temporary clone (its build/ holds the logs)
#   -- COMMAND... run this in the clone instead of `bash .ci/run`
#
# `stress` is installed when missing. Its workers run at the same priority
# as CI, in a process group of their own, which ends with the run (and by
# stress's own time-out, a few hours, should this script be killed).
# Exit status: the command's.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/common.sh"

ref=HEAD factor=2 clone="" keep=0
command=(bash .ci/run)
while (($#)); do
  case $1 in
    --ref) ref=$2; shift 2 ;;
    --factor) factor=$2; shift 2 ;;
    --clone) clone=$2; shift 2 ;;
    --keep) keep=1; shift ;;
    --) shift; command=("$@"); break ;;
    -h | --help) sed -n '2,/^set -e/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
    *) die "unknown option $1 (see --help)" ;;
  esac
done

if ! command -v stress >/dev/null; then
  log "installing stress"
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends stress >/dev/null
fi
commit=$(git -C "$TVX_ROOT" rev-parse --verify "$ref^{commit}")
remove=0
if [[ -z $clone ]]; then
  clone=$(mktemp -d "${TMPDIR:-/tmp}/ci-under-load.XXXXXX")
  ((keep)) || remove=1
fi
rm -rf "$clone"
git clone --quiet --no-local --no-checkout "$TVX_ROOT" "$clone"
git -C "$clone" checkout --quiet "$commit"
# Each clone builds in its own folder.
unset TVX_BUILD_DIR

workers=$(($(nproc) * factor))
log "load: $workers stress workers beside \`${command[*]}\` in $clone (commit ${commit:0:12})"
setsid stress --cpu "$workers" --timeout 4h >/dev/null 2>&1 &
stress_pid=$!
(while sleep 60; do log "load average $(cut -d' ' -f1-3 /proc/loadavg)"; done) &
meter_pid=$!
# The workers' group: asked to end, then killed after five seconds.
stop_load() {
  kill -TERM -- "-$stress_pid" 2>/dev/null || true
  local i
  for ((i = 0; i < 50; i++)); do
    kill -0 -- "-$stress_pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -KILL -- "-$stress_pid" 2>/dev/null || true
  kill "$meter_pid" 2>/dev/null || true
}
trap 'stop_load; ((remove == 0)) || rm -rf "$clone"' EXIT

start=$SECONDS rc=0
(cd "$clone" && "${command[@]}") || rc=$?
stop_load
log "result: exit status $rc after $(((SECONDS - start) / 60)) min $(((SECONDS - start) % 60)) s under $workers stress workers"
exit $rc
