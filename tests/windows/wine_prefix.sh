#!/usr/bin/env bash
# The windows level's Wine prefix, below the build folder:
#   wine_prefix.sh setup WINE64 PREFIX        creates it (or brings it up to date)
#   wine_prefix.sh cleanup WINESERVER PREFIX  stops the prefix's wineserver
set -euo pipefail
export WINEPREFIX=$3 WINEDEBUG=-all
# No prompts to install the browser and .NET runtimes of Wine: nothing here needs them.
export WINEDLLOVERRIDES="mscoree,mshtml="
case "$1" in
  setup)
    mkdir -p "$WINEPREFIX"
    "$2" wineboot
    ;;
  cleanup)
    "$2" -k || true
    ;;
  *) echo "wine_prefix.sh: setup or cleanup" >&2; exit 2 ;;
esac
