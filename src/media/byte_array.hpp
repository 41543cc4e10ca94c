#pragma once
// Bytes as the JSON array of their values ("[0,255,10]"), written as text: a video of tens of
// megabytes would be millions of elements as a JSON value.
#include <string>
#include <string_view>

namespace zirvanta::media {

std::string byte_array_json(std::string_view bytes);

}  // namespace zirvanta::media
