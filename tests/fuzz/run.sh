#!/usr/bin/env bash
# Builds the stream fuzz targets with clang's libFuzzer and runs each for a bounded number of
# inputs: `run.sh RUNS` (make test: a short run; make fuzz: a long one). A crash, a sanitizer
# report or a disagreement between two readings of one input fails.
set -euo pipefail
cd "$(dirname "$0")/../.."
runs="${1:-20000}"
out=build/fuzz
mkdir -p "$out"
sources=(src/conversation/stream_readers.cpp src/conversation/chunk_scan.cpp src/net/http.cpp src/net/text.cpp
         src/net/url.cpp src/net/base_url.cpp src/dispatch/command_args.cpp src/dispatch/records.cpp)
for target in tests/fuzz/*_fuzz.cpp; do
  name="$(basename "$target" .cpp)"
  clang++-14 -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
    -I. -Isrc "$target" "${sources[@]}" -lidn2 -o "$out/$name" &
done
wait
for target in tests/fuzz/*_fuzz.cpp; do
  name="$(basename "$target" .cpp)"
  mkdir -p "$out/$name.corpus"
  seeds=()  # read-only starting inputs, where a target has them
  if [ -d "tests/fuzz/corpus/$name" ]; then seeds=("tests/fuzz/corpus/$name"); fi
  echo "--- $name ($runs inputs)"
  "$out/$name" "$out/$name.corpus" "${seeds[@]}" -runs="$runs" -seed=1 -artifact_prefix="$out/$name-" 2>&1 | tail -1
done
