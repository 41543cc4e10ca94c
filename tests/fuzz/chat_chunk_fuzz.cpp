// The one-pass chunk scanner against parsing the chunk whole: the same verdict and the same fields.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "conversation/chunk_scan.hpp"
#include "conversation/stream_readers.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zirvanta::conversation;
  std::string_view payload(reinterpret_cast<const char*>(data), size);
  // The whole-document parser takes a NUL byte for the end of its input; the scanner refuses it.
  if (payload.find('\0') != std::string_view::npos) return 0;
  ChunkFields scanned, parsed;
  ChunkScan scan = scan_chat_chunk(payload, scanned);
  bool is_json = parse_chat_chunk(payload, parsed);
  if (scan == ChunkScan::kTooDeep) return 0;
  if ((scan == ChunkScan::kFields) != is_json) std::abort();
  if (is_json && (scanned.has_error != parsed.has_error || scanned.content != parsed.content)) std::abort();
  return 0;
}
