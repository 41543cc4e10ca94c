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

}  // namespace zirvanta::conversation
