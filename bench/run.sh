#!/usr/bin/env bash
# `make bench`: every benchmark, each printing its figures against the limit it names.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ -z "${ZIRVANTA_UNDER_XVFB:-}" ]; then
  ZIRVANTA_UNDER_XVFB=1 exec xvfb-run -a -s "-screen 0 1920x1080x24" bash "$0"
fi
node bench/bridge.mjs
node bench/startup.mjs
build/test/bench/stream_bench
node bench/proxy_video.mjs
node bench/canvas_webkit.mjs
node bench/chat_stream.mjs
node bench/chat_webkit.mjs
for extra in bench/page/*.mjs; do
  [ -e "$extra" ] && node "$extra"
done
exit 0
