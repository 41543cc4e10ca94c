#pragma once
// Shared driver of the stream reader fuzz targets: a body read whole and the same body split at
// two offsets taken from the input must give the same pieces and the same outcome.
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "conversation/stream_readers.hpp"

namespace zirvanta::fuzz {

struct ReadOutcome {
  std::vector<std::string> pieces;
  std::optional<std::string> failure;
  bool operator==(const ReadOutcome&) const = default;
};

template <typename MakeReader>
ReadOutcome read_body(MakeReader make_reader, const std::vector<std::string_view>& chunks) {
  auto reader = make_reader();
  ReadOutcome outcome;
  for (std::string_view chunk : chunks) {
    if (reader->stopped()) break;
    reader->feed(chunk, outcome.pieces);
  }
  if (!reader->stopped()) reader->finish(outcome.pieces);
  outcome.failure = reader->failure();
  return outcome;
}

template <typename MakeReader>
int check_splits(MakeReader make_reader, const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  std::string_view body(reinterpret_cast<const char*>(data) + 2, size - 2);
  std::size_t first = body.empty() ? 0 : data[0] % (body.size() + 1);
  std::size_t second = first + (body.size() - first == 0 ? 0 : data[1] % (body.size() - first + 1));
  ReadOutcome whole = read_body(make_reader, {body});
  ReadOutcome split = read_body(make_reader, {body.substr(0, first), body.substr(first, second - first), body.substr(second)});
  if (!(whole == split)) std::abort();
  return 0;
}

}  // namespace zirvanta::fuzz
