#!/usr/bin/env bash
# Runs CTest for the x86_64 build under Wine, inside a virtual display so that
# tests that open windows work. One persistent wineserver serves the whole run,
# so a test executable starts in a tenth of a second instead of seconds.
# Usage: wine-ctest.sh BUILD-DIR [CTEST ARGS...]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/common.sh"
build=$(cd "$1" && pwd)
shift
export WINEPREFIX=${WINEPREFIX:-$build/wineprefix}
export WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml=

if [[ -z ${DISPLAY:-} ]]; then
  exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$build" "$@"
fi

mkdir -p "$WINEPREFIX"
/usr/lib/wine/wineserver64 -p &
server=$!
trap '/usr/lib/wine/wineserver64 -k >/dev/null 2>&1 || true; wait $server 2>/dev/null || true' EXIT
# The first run in a new prefix creates it; do that once, before tests race.
/usr/lib/wine/wine64 wineboot -i >/dev/null 2>&1 || true
# No window manager runs in the virtual display: Wine frames and places the
# windows itself (a window left to a window manager has no caption, and
# hiding it waits two seconds for a manager that never answers).
/usr/lib/wine/wine64 reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1 || true
ctest --test-dir "$build" --output-on-failure -j"$(nproc)" "$@"
