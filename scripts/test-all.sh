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
stage "build native" build_tree native

# The emulated machine's tests run beside the native and Wine tests, which
# leave the processors idle much of the time: the Wine tests spend most of
# theirs asleep (device waits, windows of another thread, Wine server calls).
# Not beside the builds, which keep every processor busy on their own. Its
# output is kept apart and printed when it ends. TVX_CI_SERIAL=1 runs it
# last, alone.
i686_log=$TVX_BUILD_DIR/i686-tests.log
i686_tests() {
  stage "tests i686 (emulated machine)" bash "$here/i686-vm.sh" ctest "$TVX_BUILD_DIR/i686" \
    --output-on-failure "${i686_selection[@]}"
}
failed=()
if [[ ${TVX_CI_SERIAL:-0} != 1 ]]; then
  i686_tests >"$i686_log" 2>&1 &
  i686_pid=$!
fi
stage "tests native (ASan, UBSan)" \
  ctest --test-dir "$TVX_BUILD_DIR/native" --output-on-failure -j"$(nproc)" || failed+=(native)
stage "tests x86_64 (Wine)" bash "$here/wine-ctest.sh" "$TVX_BUILD_DIR/x86_64" || failed+=(x86_64)
if [[ ${TVX_CI_SERIAL:-0} != 1 ]]; then
  i686_rc=0
  wait "$i686_pid" || i686_rc=$?
  cat "$i686_log" >&2
  ((i686_rc == 0)) || failed+=(i686)
else
  i686_tests || failed+=(i686)
fi
log "all stages: $((SECONDS - total)) s"
if ((${#failed[@]})); then
  die "tests failed: ${failed[*]}"
fi
