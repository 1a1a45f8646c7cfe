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
# The Wine and X settings of scripts/wine-run (no Mono, Gecko or menu
# builder; an empty set of X resources, so none is looked for again).
export WINEDEBUG=-all WINEDLLOVERRIDES='mscoree,mshtml=;winemenubuilder.exe=d' XENVIRONMENT=/dev/null

# The tests' status comes back through a file, not through xvfb-run's own exit
# status: xvfb-run's clean-up runs under `set -e`, so when its X server has
# already gone (or removing its authority entry fails) it exits 1 although
# every test passed.
if [[ -z ${DISPLAY:-} ]]; then
  status_file=$(mktemp)
  trap 'rm -f "$status_file"' EXIT
  display_rc=0
  TVX_CTEST_STATUS_FILE=$status_file \
    xvfb-run -a -s "-screen 0 1280x1024x24 -extension GLX" "$0" "$build" "$@" || display_rc=$?
  rc=$(cat "$status_file")
  if [[ -z $rc ]]; then
    die "the tests did not run (xvfb-run exit status $display_rc)"
  fi
  if ((display_rc != rc)); then
    log "note: xvfb-run exit status $display_rc, the tests' own $rc (the virtual display's clean-up failed)"
  fi
  exit "$rc"
fi

mkdir -p "$WINEPREFIX"
# The first run in a new prefix creates it; do that once, before tests race.
if [[ ! -f $WINEPREFIX/system.reg ]]; then
  /usr/lib/wine/wine64 wineboot -i >/dev/null 2>&1 || true
fi
# The prefix's settings (scripts/wine-settings.reg, which the emulated 32-bit
# machine's prefix gets too), in one program start:
#
# A test that crashes prints Wine's backtrace and ends: no crash dialog
# waiting on the display until the test's time runs out.
#
# No window manager runs in the virtual display: Wine frames and places the
# windows itself (a window left to a window manager has no caption, and
# hiding it waits two seconds for a manager that never answers).
#
# Every Wine machine starts the services set to start with the system, and
# a test on a machine of its own pays for them each time: only the mount
# manager's device host (drive letters and volumes, which the file dialogs
# show), the network information driver beside it, and what a program asks
# for (the desktop, RPC, the print spooler) are wanted. The event log (a
# service host for a log nothing reads) and the plug-and-play service start
# when asked for, not with the machine; the HID and USB bus drivers, which
# nothing here uses (the scanner is the simulated one, not a USB device),
# are not installed as root devices, so no second device host starts for
# them. Together that halves a machine's start: about 1.5 processor
# seconds and 1.5 s on the clock each. Nor does the boot run the menu
# builder from the services' run list: it is switched off (the DLL
# overrides), so each machine paid a Wine process start that only failed.
settings=$WINEPREFIX/drive_c/windows/temp/tvx-settings.reg
mkdir -p "$(dirname "$settings")"
cp "$here/wine-settings.reg" "$settings"
/usr/lib/wine/wine64 reg import 'C:\windows\temp\tvx-settings.reg' >/dev/null 2>&1 ||
  die "the Wine settings could not be imported"
rm -f "$settings"
# The wineserver writes the registry out when it ends: then the prefix is
# copied for the tests that run on a machine of their own (scripts/wine-run).
/usr/lib/wine/wineserver64 -w
"$here/wine-run" --copy-prefix "$WINEPREFIX" "$WINEPREFIX-machine"
# Left by an interrupted run: machines of single tests and of the pool.
rm -rf "$(dirname "$WINEPREFIX")"/wine-machine.*
pool=$(dirname "$WINEPREFIX")/wine-pool
TVX_WINE_CPU_LOG='' "$here/wine-run" --end-pool "$pool"

jobs=${TVX_WINE_JOBS:-$((2 * $(nproc)))}
# The tests that need a Wine machine to themselves (the resource "machine",
# cmake/TvxProject.cmake) borrow one from a pool that CTest hands out, one
# test at a time on each (scripts/wine-run); a machine boots when a test
# first gets it and ends with the run, or after a test that failed or left
# a process running. As many machines as tests at once (TVX_WINE_MACHINES
# sets another number), so no test waits for one. TVX_WINE_POOL=0 boots a
# machine for each such test instead, as a plain ctest run does.
pool_args=()
if [[ ${TVX_WINE_POOL:-1} != 0 ]]; then
  mkdir -p "$pool"
  machines=${TVX_WINE_MACHINES:-$jobs}
  python3 -c 'import json, sys
n = int(sys.argv[1])
print(json.dumps({"version": {"major": 1, "minor": 0},
                  "local": [{"machine": [{"id": str(i), "slots": 1} for i in range(n)]}]}))' \
    "$machines" >"$pool/machines.json"
  pool_args=(--resource-spec-file "$pool/machines.json")
  export TVX_WINE_POOL_DIR=$pool
  # The program that keeps a pooled machine's desktop (scripts/wine-run),
  # compiled when missing or older than its source.
  keeper=$build/tvx-desktop-keeper.exe
  if [[ ! -f $keeper || $keeper -ot $here/desktop-keeper.c ]]; then
    x86_64-w64-mingw32-gcc-posix -O2 -s -o "$keeper" "$here/desktop-keeper.c" ||
      die "could not compile the Wine desktop's keeper"
  fi
  export TVX_WINE_DESKTOP_KEEPER=$keeper
fi

/usr/lib/wine/wineserver64 -p &
server=$!
trap '"$here/wine-run" --log-prefix-cpu "$WINEPREFIX" "(shared wineserver and services)"
  /usr/lib/wine/wineserver64 -k >/dev/null 2>&1 || true; wait $server 2>/dev/null || true
  if [[ -f $pool/events ]]; then
    log "Wine machines: $(grep -c "^boot " "$pool/events") booted, $(grep -c "^failed " "$pool/events") ended after a failure, $(grep -c "^left " "$pool/events") for processes a test left, $(grep -c "^abandoned " "$pool/events") found busy"
    grep "^left " "$pool/events" >&2 || true
  fi
  "$here/wine-run" --end-pool "$pool"' EXIT
trap 'exit 143' TERM
trap 'exit 130' INT
# Wine's own background programs (services, the desktop) start with the
# first program of a session and inherit its output: start them here, or
# CTest would wait on the first test's output until the run ends.
/usr/lib/wine/wine64 wineboot >/dev/null 2>&1 || true
# Twice as many tests at once as there are processors (TVX_WINE_JOBS sets
# another number): a test under Wine spends most of its time asleep, in the
# scanner library's device waits and settle times, in window tests' waits for
# another thread and in calls to the Wine server, and uses a third of a
# processor or less. CTest starts the longest first (from its record of the
# last run, or the costs the build gives).
status_file=${TVX_CTEST_STATUS_FILE:-}
unset TVX_CTEST_STATUS_FILE
rc=0
ctest --test-dir "$build" --output-on-failure -j"$jobs" "${pool_args[@]}" "$@" || rc=$?
if [[ -n $status_file ]]; then
  echo "$rc" >"$status_file"
fi
exit "$rc"
