#!/usr/bin/env bash
# Installs what is missing, builds the x86_64 suite and runs the main job
# against the simulated scanner under Wine. Until the scan utility itself is
# built, the main job is the end-to-end tests (label "e2e").
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/common.sh"

stage "set-up" bash "$here/setup.sh"
stage "build x86_64" build_tree x86_64
bin="$TVX_BUILD_DIR/x86_64/bin"
# No scanner on this machine: the USB stand-in answers as the simulated one.
export QS_SIMULATED_SCANNER=1
if [[ -f $bin/QS_Varo88_2.exe ]]; then
  cmd=("$here/wine-run" --prefix "$TVX_BUILD_DIR/x86_64/wineprefix" "$bin/QS_Varo88_2.exe")
  if [[ -n ${DISPLAY:-} ]]; then "${cmd[@]}"; else xvfb-run -a "${cmd[@]}"; fi
else
  stage "end-to-end tests" bash "$here/wine-ctest.sh" "$TVX_BUILD_DIR/x86_64" -L e2e
fi
