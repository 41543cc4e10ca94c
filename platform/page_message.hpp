#pragma once
// Reading a page message into a call, without the web view: pure, so every shape of hostile
// message is testable (and fuzzed).
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "platform/ipc.hpp"
#include "platform/result.hpp"

namespace zirvanta::platform {

/// What one page message carries, as texts. Most calls arrive as one string (see
/// split_page_message); calls with request headers or a raw body arrive as an object whose
/// members fill these fields.
struct PageMessage {
  std::string key, name, arguments, headers;
  std::optional<std::string> bytes_base64;  // raw bodies cross as base64
};

/// The one-string form: the key, the name and the JSON arguments, one per line. A text without
/// two line breaks carries no key.
PageMessage split_page_message(std::string_view text);

/// The call a message of this run asks for.
struct PageCall {
  std::string name;
  Payload payload;
  std::map<std::string, std::string> headers;
};

/// The call, or the text it is rejected with (a name that is not clean text, arguments or
/// headers that are not JSON or nest too deep).
Result<PageCall> read_page_call(PageMessage message);

}  // namespace zirvanta::platform
