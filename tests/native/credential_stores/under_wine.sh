#!/usr/bin/env bash
# Runs a Windows test program under wine in a throw-away prefix, without a display.
set -euo pipefail
wine="$1"; shift
wineserver="$(dirname "$wine")/wineserver"
prefix=$(mktemp -d)
cleanup() {
  WINEPREFIX="$prefix" "$wineserver" -k 2>/dev/null || true
  rm -rf "$prefix"
}
trap cleanup EXIT
# No Mono or Gecko set-up in the fresh prefix: nothing here needs them, and their installer
# would ask to download.
export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
"$wine" "$@"
