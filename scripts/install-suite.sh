#!/usr/bin/env bash
# Installs the suite from the x86_64 build as an installer would:
#
#   bash scripts/install-suite.sh [FOLDER]
#
# FOLDER (default build/x86_64/suite, which every build refreshes) gets the
# three programs, the suite's libraries and everything they read from their
# data folder (export plug-ins, colour profiles, the easy-mode skins and
# output-size Jobs, the preferences folders), made or refreshed with the
# build's install rules (`cmake --install BUILD --component suite`); the
# settings, caches and Jobs the programs and the user keep there are left as
# they are. Then, in the build's Wine prefix, HomePath is set to the folder
# and the folder's installation support library registers its launcher with
# the still-image service and opens the settings folders to all users
# (qs_session.exe --prepare-only FOLDER, which checks the registered command
# line). The build must exist (bash scripts/run.sh makes it).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/common.sh"

build="$TVX_BUILD_DIR/x86_64"
[[ -f $build/CMakeCache.txt && -f $build/bin/qs_session.exe ]] ||
  die "no x86_64 build in $build (bash scripts/run.sh makes one)"
folder=${1:-$build/suite}
mkdir -p "$folder"
folder=$(cd "$folder" && pwd)
export WINEPREFIX="${WINEPREFIX:-$build/wineprefix}"
export WINEDEBUG=${WINEDEBUG:--all} WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}

cmake --install "$build" --component suite --prefix "$folder" >/dev/null
# The Wine prefix, made once.
if [[ ! -f $WINEPREFIX/system.reg ]]; then
  mkdir -p "$WINEPREFIX"
  /usr/lib/wine/wine64 wineboot -i >/dev/null 2>&1 || true
fi
"$here/wine-run" --prefix "$WINEPREFIX" "$build/bin/qs_session.exe" --prepare-only "Z:${folder//\//\\}"
