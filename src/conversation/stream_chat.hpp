#pragma once
// One streamed chat answer: the provider's request, its stream read piece by piece, each piece
// sent to the page as "stream-token", then "stream-complete".
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "command/services.hpp"
#include "conversation/message.hpp"
#include "conversation/stream_readers.hpp"
#include "net/http.hpp"
#include "platform/ipc.hpp"
#include "platform/result.hpp"

namespace zirvanta::conversation {

/// Where a stream's events go; `stream_id`, when given, rides on each event's envelope.
struct StreamEvents {
  platform::EventSink& sink;
  std::optional<std::string> stream_id;
  /// Each piece as a "stream-token", in order.
  void tokens(const std::vector<std::string>& pieces) const;
  void complete() const;
};

/// What the page asks to stream.
struct ChatRequest {
  std::vector<Message> messages;
  std::string model;
  std::string provider_id;
  std::optional<std::string> base_url;
};

/// A provider's stream ready to be sent.
struct PreparedStream {
  net::HttpRequest request;
  std::unique_ptr<StreamReader> reader;
  std::string error_opening;  // opens the text of an error inside the stream ("Claude Error: ")
};

/// The request, reader and error opening of the provider that `chat.provider_id` names:
/// Anthropic ("anthropic", "claude"), Gemini ("gemini", "google"), refused for the local server
/// ("ollama", "local"), OpenAI-compatible for every other id. Reads the stored key.
Result<PreparedStream> prepare_stream(const Services& services, const ChatRequest& chat);

/// The whole stream of a call: its standard-output line, the provider's stream forwarded to
/// `events`, nothing on the page before a failure that comes before the stream.
Result<Unit> stream_chat(const Services& services, const ChatRequest& chat, const StreamEvents& events);

/// Sends `stream.request` and forwards its pieces. Before the stream: the transport's text, or
/// "Provider request failed (<status>): <body>" for a status outside 2xx, and no event. Inside
/// it: the provider's error or a broken connection give the error opening and the text, after
/// the pieces already sent, and no "stream-complete".
Result<Unit> forward_stream(net::HttpTransport& transport, PreparedStream stream, const StreamEvents& events);

}  // namespace zirvanta::conversation
