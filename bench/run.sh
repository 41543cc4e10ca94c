#!/usr/bin/env bash
# `make bench`: every benchmark, each printing its figures against the limit it names. A step that
# fails or outlasts its time says so and the others still run; the run then ends with an error.
# SOAK_MINUTES shortens the soak (20 minutes by default).
set -uo pipefail
cd "$(dirname "$0")/.."
if [ -z "${ZIRVANTA_UNDER_XVFB:-}" ]; then
  ZIRVANTA_UNDER_XVFB=1 exec xvfb-run -a -s "-screen 0 1920x1080x24" bash "$0"
fi

failed=()
# step MINUTES COMMAND...: COMMAND, ended after MINUTES on a machine so loaded that it cannot finish.
step() {
  local minutes=$1
  shift
  timeout --kill-after=30 "$((minutes * 60))" "$@"
  local status=$?
  if [ "$status" -eq 124 ] || [ "$status" -eq 137 ]; then
    echo "bench: '$*' did not finish within $minutes minutes; ended it" >&2
    failed+=("$*")
  elif [ "$status" -ne 0 ]; then
    echo "bench: '$*' failed (exit $status)" >&2
    failed+=("$*")
  fi
}

step 20 node bench/bridge.mjs
step 20 node bench/startup.mjs
step 20 build/test/bench/stream_bench
step 20 node bench/proxy_video.mjs
step 90 node bench/canvas_webkit.mjs
step 60 node bench/chat_stream.mjs
step 90 node bench/chat_webkit.mjs
for extra in bench/page/*.mjs; do
  [ -e "$extra" ] && step 60 node "$extra"
done
soak_minutes=${SOAK_MINUTES:-20}
step $((soak_minutes * 2 + 10)) node bench/soak.mjs "--minutes=$soak_minutes"

if [ ${#failed[@]} -gt 0 ]; then
  echo "bench: ${#failed[@]} step(s) did not finish: ${failed[*]}" >&2
  exit 1
fi
exit 0
