/*
 * Exposes scripts linked into the binary as string views and fills in their placeholders before
 * injection. Each accessor views the bytes between two linker symbols without copying them;
 * with_protocol works on its own copy of such a text, and bridge_with_key adds the run key to the
 * result.
 */
#include "platform/page_scripts.hpp"

#include "platform/protocol.hpp"

#define ZIRVANTA_SCRIPT(name)                                                         \
  extern "C" const char zirvanta_script_##name##_begin[], zirvanta_script_##name##_end[]; \
  std::string_view name() {                                                           \
    return {zirvanta_script_##name##_begin,                                           \
            static_cast<std::size_t>(zirvanta_script_##name##_end - zirvanta_script_##name##_begin)}; \
  }

namespace zirvanta::platform::page_scripts {
ZIRVANTA_SCRIPT(bridge)
ZIRVANTA_SCRIPT(shell_links)
ZIRVANTA_SCRIPT(opener_links)
ZIRVANTA_SCRIPT(dialogs)

namespace {

void replace_all(std::string& text, std::string_view from, std::string_view to) {
  // The search resumes behind the inserted text, so a replacement that contains its own
  // placeholder is not expanded again.
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

}  // namespace

std::string with_protocol(std::string_view script) {
  std::string schemes = "[";
  for (std::string_view scheme : protocol::kOutsideSchemes) {
    // The size exceeds 1 once a scheme follows the bracket, so commas fall only between items:
    // ["http:","https:","mailto:","tel:"].
    schemes += (schemes.size() > 1 ? ",\"" : "\"") + std::string(scheme) + "\"";
  }
  schemes += "]";
  std::string text(script);
  replace_all(text, "[\"@OUTSIDE_SCHEMES@\"]", schemes);
  replace_all(text, "@REPLY_BYTES_URL@", std::string(protocol::kAppOrigin) + std::string(protocol::kReplyBytesPath));
  return text;
}

std::string bridge_with_key(const std::string& run_key) {
  std::string text = with_protocol(bridge());
  replace_all(text, "@RUN_KEY@", run_key);
  return text;
}

}  // namespace zirvanta::platform::page_scripts
