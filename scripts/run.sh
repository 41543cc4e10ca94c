#!/usr/bin/env bash
# Opens the app. Without a display it runs under Xvfb, saves a screenshot of the window and says where.
set -euo pipefail
app="$1"
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec "$app"
fi
shot="$(pwd)/build/screenshot.png"
cat > build/run-headless.sh <<SCRIPT
"$app" &
pid=\$!
sleep 6
import -window root "$shot"
kill \$pid 2>/dev/null || true
wait \$pid 2>/dev/null || true
SCRIPT
XDG_DATA_HOME="${XDG_DATA_HOME:-$HOME/.local/share}" dbus-run-session -- \
  xvfb-run -a -s "-screen 0 1280x720x24" bash build/run-headless.sh
echo "No display: ran the app under Xvfb and saved a screenshot of its window to $shot"
