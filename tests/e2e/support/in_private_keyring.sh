#!/usr/bin/env bash
# Runs a command (the web driver, and so the app it starts) against a private, unlocked Secret
# Service: its own session bus and a gnome-keyring-daemon whose keyrings live in a temporary home
# that is removed afterwards. The display stays, for the app's window.
set -euo pipefail
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
mkdir -m 700 "$home/run"
export HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_RUNTIME_DIR="$home/run"
dbus-run-session -- bash -c '
  set -e
  printf %s "keyring-password" | gnome-keyring-daemon --unlock --components=secrets >/dev/null
  # The daemon forks: wait until it owns the service name, so no second one is activated.
  gdbus wait --session --timeout 60 org.freedesktop.secrets
  exec "$@"' keyring-session "$@"
