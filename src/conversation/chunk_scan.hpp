#pragma once
// The hot path of a chat stream: one pass over a chat-completions chunk that checks it is JSON
// and takes out only the two things the stream needs, with no document built. It answers exactly
// as parsing the chunk and looking the members up would (the last of repeated names counts).
#include <optional>
#include <string>
#include <string_view>

namespace zirvanta::conversation {

struct ChunkFields {
  bool has_error = false;               // a top-level "error" member that is not null
  std::optional<std::string> content;   // the text at choices[0].delta.content
};

enum class ChunkScan { kFields, kNotJson, kTooDeep };

/// Fills `fields` when `payload` is one JSON value; kTooDeep when it nests deeper than the
/// scanner follows (the caller then parses it whole).
ChunkScan scan_chat_chunk(std::string_view payload, ChunkFields& fields);

/// scan_chat_chunk for the chunks of one stream, in order, with the same answers. A stream's
/// chunks mostly differ only in their text: a chunk that has the last scanned one's bytes before
/// and after its content string has only that string read.
class ChatChunkScanner {
 public:
  ChunkScan scan(std::string_view payload, ChunkFields& fields);

 private:
  bool known_ = false;  // the last chunk was JSON and its content came from a string
  std::string before_;  // its bytes before that string
  std::string after_;   // and after it
  bool has_error_ = false;
};

}  // namespace zirvanta::conversation
