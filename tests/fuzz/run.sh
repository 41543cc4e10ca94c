#!/usr/bin/env bash
# Builds the fuzz targets with clang's libFuzzer and runs each for a bounded number of inputs:
# `run.sh RUNS` (make test: a short run; make fuzz: a long one). A crash, a sanitizer report, a
# call left unanswered or a disagreement between two readings of one input fails.
set -euo pipefail
cd "$(dirname "$0")/../.."
runs="${1:-20000}"
out=build/fuzz
mkdir -p "$out/obj"

# What each target links besides itself. The services need two files the test build generates
# (the resolved capability and the embedded page scripts).
generated="${ZIRVANTA_GENERATED:-build/test/generated}"
readers=(src/conversation/stream_readers.cpp src/conversation/chunk_scan.cpp platform/json_string.cpp src/net/http.cpp src/net/text.cpp
         src/net/url.cpp src/net/base_url.cpp src/net/providers.cpp platform/command_args.cpp src/conversation/message.cpp src/media/requests.cpp platform/utf8.cpp)
page=(platform/page_message.cpp platform/page_json.cpp platform/ipc.cpp platform/json_string.cpp platform/utf8.cpp)
services=("${page[@]}" platform/command_args.cpp platform/permissions.cpp src/config/permissions.cpp platform/services/core.cpp
          platform/services/event.cpp platform/services/store.cpp platform/services/opener.cpp
          platform/services/shell.cpp platform/services/http.cpp platform/services/dialog_options.cpp
          platform/services/fs.cpp platform/services/file_write.cpp platform/services/paths.cpp
          platform/services/system_handler.cpp platform/services/test_hooks.cpp platform/page_scripts.cpp
          platform/services/drop.cpp platform/services/dropped_files.cpp
          "$generated/capability.cpp" "$generated/page_scripts.S")
sources_of() {
  case "$1" in
    page_message_fuzz) echo "${page[@]}" ;;
    service_args_fuzz) echo "${services[@]}" ;;
    *) echo "${readers[@]}" ;;
  esac
}

platform_flags=$(pkg-config --cflags gtk+-3.0 webkit2gtk-4.1 libcurl)
platform_libs=$(pkg-config --libs gtk+-3.0 webkit2gtk-4.1 libcurl)
# The newest of our headers: an object older than it is built again with the rest.
newest_header=$(ls -t src/*/*.hpp src/*.hpp platform/*.hpp platform/*/*.hpp 2>/dev/null | head -1)
compile() {  # source -> object, only when the source or one of our headers is newer
  local object="$out/obj/${1//\//_}.o"
  if [ ! -e "$object" ] || [ "$1" -nt "$object" ] || [ "$newest_header" -nt "$object" ]; then
    # shellcheck disable=SC2086
    clang++-14 -std=c++20 -O1 -g -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined \
      -DZIRVANTA_TEST_BUILD -I. -Isrc $platform_flags -c "$1" -o "$object"
  fi
}

# Every source once, a few at a time.
mapfile -t all < <(printf '%s\n' tests/fuzz/*_fuzz.cpp "${readers[@]}" "${services[@]}" | sort -u)
printf '%s\n' "${all[@]}" | xargs -P "$(nproc)" -I{} bash -c "$(declare -f compile); out=$out newest_header='$newest_header' platform_flags='$platform_flags' compile {}"

links=()
for target in tests/fuzz/*_fuzz.cpp; do
  name="$(basename "$target" .cpp)"
  objects=("$out/obj/${target//\//_}.o")
  for source in $(sources_of "$name"); do objects+=("$out/obj/${source//\//_}.o"); done
  # shellcheck disable=SC2086
  clang++-14 -fsanitize=fuzzer,address,undefined "${objects[@]}" -lidn2 $platform_libs -o "$out/$name" &
  links+=($!)
done
for link in "${links[@]}"; do wait "$link"; done

for target in tests/fuzz/*_fuzz.cpp; do
  name="$(basename "$target" .cpp)"
  mkdir -p "$out/$name.corpus"
  seeds=()  # read-only starting inputs, where a target has them
  if [ -d "tests/fuzz/corpus/$name" ]; then seeds=("tests/fuzz/corpus/$name"); fi
  echo "--- $name ($runs inputs)"
  "$out/$name" "$out/$name.corpus" "${seeds[@]}" -runs="$runs" -seed=1 -artifact_prefix="$out/$name-" 2>&1 | tail -1
done
