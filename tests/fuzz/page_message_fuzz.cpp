// The page-message reader on arbitrary bytes: both message forms, every field hostile. Nothing
// may crash, hang or throw; a message is a call or a rejection text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/page_message.hpp"

using namespace zirvanta::platform;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  // The one-string form, as the bridge posts most calls.
  PageMessage text = split_page_message(input);
  (void)read_page_call(std::move(text));

  // The object form: the input cut into its fields at NUL bytes (the last one, if present, is
  // the base64 body).
  PageMessage object;
  std::string* fields[] = {&object.key, &object.name, &object.arguments, &object.headers};
  std::size_t field = 0, start = 0;
  for (std::size_t i = 0; i <= input.size() && field < 5; ++i) {
    if (i < input.size() && input[i] != '\0') continue;
    const std::string part(input.substr(start, i - start));
    if (field < 4) *fields[field] = part;
    else object.bytes_base64 = part;
    ++field;
    start = i + 1;
  }
  (void)read_page_call(std::move(object));
  return 0;
}
