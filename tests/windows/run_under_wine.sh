#!/usr/bin/env bash
# Runs a Windows program under Wine in a prefix of its own: headless, quiet, without the Mono and Gecko
# installers. Usage: run_under_wine.sh <wine> <wineserver> <prefix folder> <program.exe> [arguments...]
set -euo pipefail
wine=$1 wineserver=$2 prefix=$3 program=$4
shift 4

unset DISPLAY WAYLAND_DISPLAY
export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="

if [[ ! -f "$program" ]]; then
  echo "Testprogramm fehlt: $program" >&2
  exit 1
fi
if [[ ! -f "$prefix/system.reg" ]]; then
  mkdir -p "$prefix"
  "$wine" wineboot --init >/dev/null 2>&1
  "$wineserver" --wait
fi

status=0
"$wine" "$program" "$@" || status=$?
# Let this prefix's server write its registry and end before the next run uses the prefix.
"$wineserver" --wait
exit "$status"
