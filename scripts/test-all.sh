#!/usr/bin/env bash
# Installs what is missing, builds all three builds and runs every test: the
# x86_64 build under Wine, the portable code natively under AddressSanitizer
# and UBSan, the i686 build under 32-bit Wine in an emulated machine (these
# machines run no 32-bit code themselves).
#
# CI's builds carry no debugging information (TVX_DEBUG_INFO=ON keeps it).
# The i686 tests that CI runs are those labelled "i686-ci" (the list is in
# cmake/TvxProject.cmake), which cover every deliverable; TVX_I686_ALL=1 runs
# all of them.
# The test stages all run even when one fails; the exit status says whether
# everything passed. scripts/ci-budget.sh measures this command.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/common.sh"
total=$SECONDS
export TVX_DEBUG_INFO=${TVX_DEBUG_INFO:-OFF}

# The 32-bit tests: CI's (label i686-ci, and only their programs built), or
# every one, leaving out CI's parts of whole test programs.
if [[ ${TVX_I686_ALL:-0} == 1 ]]; then
  i686_tests=all i686_selection=(-LE i686-ci-part)
else
  i686_tests=ci i686_selection=(-L i686-ci)
fi

stage "set-up" bash "$here/setup.sh"
stage "build x86_64" build_tree x86_64
stage "build i686" build_tree i686 -DTVX_I686_TESTS=$i686_tests

# The emulated machine's tests start as soon as their build is made, beside
# the rest of the run: the machine is one single-threaded emulated processor
# with a boot of a minute before its first test, and its work sets the end
# of the run when it starts late.
# The native build and then its tests run beside the Wine tests, at a low
# priority: the Wine tests are asleep most of their time (device waits,
# windows of another thread, Wine server calls), so the native build and
# tests take the cycles the Wine tests leave, and neither the Wine tests nor
# the native tests wait for the native build to start. The Wine tests and
# the machine keep the priority they had beside each other. A stage running
# in the background keeps its output apart, printed when it ends.
# TVX_CI_SERIAL=1 runs everything one after another, the emulated
# machine's tests last.
i686_log=$TVX_BUILD_DIR/i686-tests.log
native_log=$TVX_BUILD_DIR/native-tests.log
i686_tests() {
  stage "tests i686 (emulated machine)" bash "$here/i686-vm.sh" ctest "$TVX_BUILD_DIR/i686" \
    --output-on-failure "${i686_selection[@]}"
}
native_tests() {
  stage "tests native (ASan, UBSan)" \
    ctest --test-dir "$TVX_BUILD_DIR/native" --output-on-failure -j"$(nproc)"
}
# The native build and its tests, at a low priority (the processes they
# start inherit it).
native_build_and_tests() {
  renice -n 10 -p "$BASHPID" >/dev/null
  stage "build native" build_tree native || return
  native_tests
}
wine_tests() {
  stage "tests x86_64 (Wine)" bash "$here/wine-ctest.sh" "$TVX_BUILD_DIR/x86_64"
}
# start_background FUNCTION LOG [ARGS...]: runs a stage in the background,
# its output in LOG; sets BACKGROUND_PID.
background=()
start_background() {
  "$1" "${@:3}" >"$2" 2>&1 &
  BACKGROUND_PID=$!
  background+=("$BACKGROUND_PID")
}
# end_tree PID: ends a process and everything it started, children first
# stopped so that none is left to start another.
end_tree() {
  kill -STOP "$1" 2>/dev/null || return 0
  local child
  for child in $(pgrep -P "$1"); do end_tree "$child"; done
  kill -KILL "$1" 2>/dev/null || true
}
# finish PID LOG NAME: waits for a background stage and prints its output.
finish() {
  local rc=0
  wait "$1" || rc=$?
  cat "$2" >&2
  ((rc == 0)) || failed+=("$3")
}
failed=()
if [[ ${TVX_CI_SERIAL:-0} != 1 ]]; then
  trap 'for p in "${background[@]}"; do end_tree "$p"; done' EXIT
  start_background i686_tests "$i686_log"
  i686_pid=$BACKGROUND_PID
  start_background native_build_and_tests "$native_log"
  native_pid=$BACKGROUND_PID
  wine_tests || failed+=(x86_64)
  finish "$native_pid" "$native_log" native
  finish "$i686_pid" "$i686_log" i686
  background=()
else
  stage "build native" build_tree native
  native_tests || failed+=(native)
  wine_tests || failed+=(x86_64)
  i686_tests || failed+=(i686)
fi
log "all stages: $((SECONDS - total)) s"
if ((${#failed[@]})); then
  die "tests failed: ${failed[*]}"
fi
