#!/usr/bin/env bash
# Installs what is missing, builds all three builds and runs every test:
# the x86_64 build under Wine, the portable code natively under AddressSanitizer
# and UBSan; the i686 build (the 32-bit record layouts) is compiled only, since
# these machines run no 32-bit code.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/common.sh"
total=$SECONDS

stage "set-up" bash "$here/setup.sh"
stage "build x86_64" build_tree x86_64
stage "build i686" build_tree i686
stage "build native" build_tree native
stage "tests native (ASan, UBSan)" \
  ctest --test-dir "$TVX_BUILD_DIR/native" --output-on-failure -j"$(nproc)"
stage "tests x86_64 (Wine)" bash "$here/wine-ctest.sh" "$TVX_BUILD_DIR/x86_64"
log "all stages: $((SECONDS - total)) s"
