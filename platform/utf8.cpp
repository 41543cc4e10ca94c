#include "platform/utf8.hpp"

namespace zirvanta::platform {

std::string cut_characters(std::string_view text, std::size_t count) {
  std::size_t seen = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const bool continuation = (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80;
    if (!continuation && seen++ == count) return std::string(text.substr(0, i)) + "…";
  }
  return std::string(text);
}

}  // namespace zirvanta::platform
