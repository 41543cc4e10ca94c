#!/usr/bin/env bash
# A second launch hands over to the running instance (which presents its window) and ends,
# instead of starting a second process on the same storage.
set -u
app="$1"
home=$(mktemp -d)
export XDG_DATA_HOME="$home/data" XDG_CACHE_HOME="$home/cache"
cleanup() { kill "$first" 2>/dev/null; wait "$first" 2>/dev/null; rm -rf "$home"; }
"$app" --test-unique >/dev/null 2>&1 &
first=$!
trap cleanup EXIT
# Wait until the first instance owns its name on the session bus.
for _ in $(seq 1 100); do
  if gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
       --method org.freedesktop.DBus.NameHasOwner com.tessik.Zirvanta 2>/dev/null | grep -q true; then
    break
  fi
  sleep 0.1
done
timeout 30 "$app" --test-unique >/dev/null 2>&1
second=$?
if [ "$second" -ne 0 ]; then echo "the second launch ended with $second"; exit 1; fi
if ! kill -0 "$first" 2>/dev/null; then echo "the first instance is gone"; exit 1; fi
echo "the second launch handed over and ended; the first instance runs on"
