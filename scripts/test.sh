#!/usr/bin/env bash
# Every test suite, under one virtual display: the page units, the page journeys in Chromium,
# the native suites and the real app end to end. Fails if any suite fails.
set -uo pipefail
cd "$(dirname "$0")/.."
failed=()

suite() {
  local name="$1"; shift
  echo "=== $name"
  if ! "$@"; then failed+=("$name"); fi
}

run_all() {
  suite "page units (vitest)" npx vitest run
  suite "native (ctest)" ctest --test-dir build/test --output-on-failure -j4
  suite "fuzz (bounded)" bash tests/fuzz/run.sh 20000
  suite "page journeys (chromium)" node --test --test-concurrency=1 tests/e2e/page/
  # The road files bring their own displays, keyrings and data folders: they run side by side.
  local app_files=() road_files=()
  for file in tests/e2e/app/*.test.mjs; do
    case "$(basename "$file")" in roads*) road_files+=("$file") ;; *) app_files+=("$file") ;; esac
  done
  suite "app end to end (WebKitWebDriver)" node --test --test-concurrency=1 "${app_files[@]}"
  suite "the user's roads (WebKitWebDriver, side by side)" node --test --test-concurrency=4 "${road_files[@]}"
}

if [ -z "${ZIRVANTA_UNDER_XVFB:-}" ]; then
  ZIRVANTA_UNDER_XVFB=1 exec xvfb-run -a -s "-screen 0 1920x1080x24" bash "$0"
fi
run_all
if [ ${#failed[@]} -gt 0 ]; then
  printf 'FAILED: %s\n' "${failed[@]}"
  exit 1
fi
echo "All test suites passed."
