// The URL parser and the base-URL rules on arbitrary bytes. Besides crashes and sanitizer
// reports, a broken invariant aborts: a parsed URL's text parses again to the same text, the
// setters' results do too, and a normalised base URL normalises to itself.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "net/base_url.hpp"
#include "net/url.hpp"

namespace {

using zirvanta::net::normalize_base_url;
using zirvanta::net::Url;

void require(bool holds, const char* what, std::string_view input) {
  if (holds) return;
  std::fprintf(stderr, "%s: %.*s\n", what, static_cast<int>(input.size()), input.data());
  std::abort();
}

void check_round_trip(const Url& url, const char* what, std::string_view input) {
  std::string text = url.serialize();
  auto again = Url::parse(text);
  require(again.has_value(), what, input);
  require(again->serialize() == text, what, input);
  require(text.rfind(url.scheme() + ":", 0) == 0, "the text starts with the scheme", input);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  if (auto url = Url::parse(input)) {
    check_round_trip(*url, "a parsed URL parses again to itself", input);
    Url with_path = *url;
    with_path.set_path(input);
    check_round_trip(with_path, "a URL with a new path parses again to itself", input);
    Url with_query = *url;
    with_query.set_query(input);
    check_round_trip(with_query, "a URL with a new query parses again to itself", input);
  }
  if (auto base = normalize_base_url(input)) {
    auto again = normalize_base_url(*base);
    require(again && *again == *base, "a normalised base URL normalises to itself", input);
    require(base->empty() || base->back() != '/', "a base URL ends without a slash", input);
  }
  return 0;
}
