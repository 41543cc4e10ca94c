// The OpenAI-compatible stream reader: no crash, and the same outcome however the body is split.
#include "stream_reader_fuzz.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return zirvanta::fuzz::check_splits([] { return zirvanta::conversation::make_openai_stream_reader("openai"); }, data, size);
}
