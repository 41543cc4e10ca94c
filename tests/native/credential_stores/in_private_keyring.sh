#!/usr/bin/env bash
# Runs a command against a private, unlocked Secret Service: its own session bus and a
# gnome-keyring-daemon whose keyrings live in a temporary home that is removed afterwards.
# No display is passed on, so an unlock prompt can never appear: a locked keyring stays locked.
set -euo pipefail
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
mkdir -m 700 "$home/run"
export HOME="$home" XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" XDG_CACHE_HOME="$home/cache"
export XDG_RUNTIME_DIR="$home/run"
unset DISPLAY WAYLAND_DISPLAY
exec dbus-run-session -- bash -c '
  set -e
  printf %s "keyring-password" | gnome-keyring-daemon --unlock --components=secrets >/dev/null
  # The daemon forks: wait until it owns the service name, so no second one is activated.
  gdbus wait --session --timeout 60 org.freedesktop.secrets
  exec "$@"' keyring-session "$@"
