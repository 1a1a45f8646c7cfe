#!/usr/bin/env bash
# Installs what is missing, builds the x86_64 suite and runs one of its
# programs against the simulated scanner under Wine, from the installed suite
# build/x86_64/suite: the programs, libraries and data in one folder, which
# the Wine prefix's HomePath names and whose launcher is registered for the
# scanner's button (scripts/install-suite.sh; the build refreshes the folder,
# the settings kept there stay between runs):
#
#   bash scripts/run.sh [easy|launcher]
#
# without a word the main program, with "easy" the easy-mode program, with
# "launcher" the push-button launcher.
#
# With a display the program opens for the user. Without one its scripted
# session runs in a virtual display instead (qs_session.exe, with the
# simulator's pacing off) and leaves its saved pictures, a screenshot of
# each step, page and dialog, and steps.log with each step's time in
# build/x86_64/session/ (the main program: index scan, two frames, prescan,
# a crop, final scan saved as TIFF, turned and mirrored), session/easy/ (the
# wizard: film type, index, adjust, two sizes saved, a print through the
# print preview to a PostScript file printer) or session/launcher/ (a batch
# over the holder's frames started by a button press through the registered
# command line); the exit status is the session's (0: every step was seen and the
# saved pictures pass the check against the film).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/common.sh"

build="$TVX_BUILD_DIR/x86_64"
bin="$build/bin"
export WINEPREFIX="$build/wineprefix"
export WINEDEBUG=${WINEDEBUG:--all} WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}

# Inside the virtual display: the session, then Wine's processes end before
# the display goes. The status goes back through a file (xvfb-run's own exit
# status can be 1 when its clean-up fails after a good run).
if [[ ${1:-} == --session-in-display ]]; then
  rc=0
  "$here/wine-run" --prefix "$WINEPREFIX" "$bin/qs_session.exe" ${3:+"$3"} || rc=$?
  /usr/lib/wine/wineserver64 -w || true
  echo "$rc" >"$2"
  exit "$rc"
fi

program=
case ${1:-} in
  "" | main) ;;
  easy | launcher) program=$1 ;;
  *) die "usage: bash scripts/run.sh [easy|launcher]" ;;
esac
declare -A executable=([main]=QS_Varo88_2.exe [easy]=QS_Varo88_2Easy.exe [launcher]=QS_Varo88_2Launcher.exe)

stage "set-up" bash "$here/setup.sh"
stage "build x86_64" build_tree x86_64

# The Wine prefix, made once: no crash dialog, and Wine frames the windows
# itself (a virtual display has no window manager).
if [[ ! -f $WINEPREFIX/system.reg ]]; then
  mkdir -p "$WINEPREFIX"
  /usr/lib/wine/wine64 wineboot -i >/dev/null 2>&1 || true
fi
# No scanner on this machine: the USB stand-in answers as the simulated one,
# with the 35 mm strip holder and slide film (the film type the program
# starts with).
export QS_SIMULATED_SCANNER=1
export QS_SIMULATED_HOLDER=${QS_SIMULATED_HOLDER:-strip}
export QS_SIMULATED_FILM=${QS_SIMULATED_FILM:-positive}

stage "installed suite" bash "$here/install-suite.sh"
if [[ -n ${DISPLAY:-} ]]; then
  stage "${executable[${program:-main}]%.exe}" "$here/wine-run" --prefix "$WINEPREFIX" "$build/suite/${executable[${program:-main}]}"
  exit 0
fi

/usr/lib/wine/wine64 reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1 || true
/usr/lib/wine/wine64 reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1 || true
/usr/lib/wine/wineserver64 -w || true
# The simulator as fast as it goes.
unset QS_SIMULATED_USB_PACE QS_SIMULATED_PACING_MS QS_SIMULATED_SETTING_UP
status_file=$(mktemp)
trap 'rm -f "$status_file"' EXIT
run_session() {
  xvfb-run -a -s "-screen 0 1280x1024x24" bash "$here/run.sh" --session-in-display "$status_file" $program || true
  local rc
  rc=$(cat "$status_file")
  [[ -n $rc ]] || die "the session did not run"
  return "$rc"
}
stage "scripted session" run_session
log "session: screenshots, saved pictures and steps.log in $build/session/${program:+$program/}"
