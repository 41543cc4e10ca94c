// The one-pass chunk scanner against parsing the chunk whole: the same verdict and the same fields,
// for a chunk alone, for the chunks of one stream read one after another, and through the
// OpenAI-compatible reader. The input's first line may be a template with a \x02 where each
// later line is put, so that chunks share what stands around their text, as a stream's do.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "conversation/chunk_scan.hpp"
#include "conversation/stream_readers.hpp"
#include "net/http.hpp"
#include "net/text.hpp"
#include "stream_reader_fuzz.hpp"

namespace {

using namespace zirvanta::conversation;

bool same(ChunkScan scan, const ChunkFields& scanned, bool is_json, const ChunkFields& parsed) {
  if (scan == ChunkScan::kTooDeep) return true;
  if ((scan == ChunkScan::kFields) != is_json) return false;
  return !is_json || (scanned.has_error == parsed.has_error && scanned.content == parsed.content);
}

std::vector<std::string> chunks_of(std::string_view input) {
  std::vector<std::string_view> lines;
  for (std::size_t start = 0;;) {
    std::size_t end = input.find('\n', start);
    if (end == std::string_view::npos) {
      lines.push_back(input.substr(start));
      break;
    }
    lines.push_back(input.substr(start, end - start));
    start = end + 1;
  }
  const std::size_t hole = lines[0].find('\x02');
  if (hole == std::string_view::npos || lines.size() < 2) return {lines.begin(), lines.end()};
  std::vector<std::string> chunks;
  for (std::size_t i = 1; i < lines.size(); ++i)
    chunks.push_back(std::string(lines[0].substr(0, hole)) + std::string(lines[i]) + std::string(lines[0].substr(hole + 1)));
  return chunks;
}

// What the reader gives for `chunks` as "data:" lines, read the plain way: each line's lossy text,
// trimmed, parsed whole.
zirvanta::fuzz::ReadOutcome plain_reading(const std::vector<std::string>& chunks) {
  zirvanta::fuzz::ReadOutcome outcome;
  for (std::string chunk : chunks) {
    while (!chunk.empty() && chunk.back() == '\r') chunk.pop_back();
    const std::string text = zirvanta::net::lossy_utf8(chunk, std::string::npos);
    const std::string_view payload = zirvanta::net::trim_unicode_whitespace(text);
    if (payload == "[DONE]") break;
    ChunkFields fields;
    if (!parse_chat_chunk(payload, fields)) continue;
    if (fields.has_error) {
      outcome.failure = "openai Error: " + std::string(payload);
      break;
    }
    if (fields.content) outcome.pieces.push_back(*fields.content);
  }
  return outcome;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  // The whole-document parser takes a NUL byte for the end of its input; the scanner refuses it.
  if (input.find('\0') != std::string_view::npos) return 0;
  ChunkFields scanned, parsed;
  if (!same(scan_chat_chunk(input, scanned), scanned, parse_chat_chunk(input, parsed), parsed)) std::abort();

  const std::vector<std::string> chunks = chunks_of(input);
  ChatChunkScanner stream;
  for (const std::string& chunk : chunks) {
    ChunkScan scan = stream.scan(chunk, scanned);
    if (!same(scan, scanned, parse_chat_chunk(chunk, parsed), parsed)) std::abort();
  }

  std::string body;
  for (const std::string& chunk : chunks) body += "data:" + chunk + "\n";
  std::vector<std::string_view> whole{body};
  if (zirvanta::fuzz::read_body([] { return make_openai_stream_reader("openai"); }, whole) != plain_reading(chunks))
    std::abort();
  return 0;
}
