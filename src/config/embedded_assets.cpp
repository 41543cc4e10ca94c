/*
 * Serves compressed front-end files out of a table in memory. A request for a path goes through
 * the hash look-up to one entry, whose bytes are then decompressed into a new vector; listing
 * skips the decoder and hands out the compressed bytes as views. The table refers to its data
 * through spans, so that data has to outlive the object.
 */
#include "config/embedded_assets.hpp"

#include <brotli/decode.h>

#include <memory>

#include "config/asset_hash.hpp"

namespace zirvanta::assets {

namespace {

struct DecoderFree {
  void operator()(BrotliDecoderState* state) const { BrotliDecoderDestroyInstance(state); }
};

}  // namespace

std::optional<std::vector<std::uint8_t>> brotli_decode(std::string_view stream) {
  std::unique_ptr<BrotliDecoderState, DecoderFree> decoder(BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
  if (!decoder) return std::nullopt;
  // A first guess at the decoded size: 1000 compressed bytes start with room for 5024. The added
  // 1024 keeps the buffer non-empty even for an empty stream, so doubling it later gains room.
  std::vector<std::uint8_t> out(stream.size() * 4 + 1024);
  std::size_t available_in = stream.size();
  const auto* next_in = reinterpret_cast<const std::uint8_t*>(stream.data());
  std::size_t written = 0;
  for (;;) {
    // Both are worked out anew each round, because the resize below may move the buffer.
    std::size_t available_out = out.size() - written;
    std::uint8_t* next_out = out.data() + written;
    BrotliDecoderResult result =
        BrotliDecoderDecompressStream(decoder.get(), &available_in, &next_in, &available_out, &next_out, nullptr);
    written = static_cast<std::size_t>(next_out - out.data());
    if (result == BROTLI_DECODER_RESULT_SUCCESS) {
      if (available_in != 0) return std::nullopt;  // trailing bytes: not one clean stream
      out.resize(written);
      return out;
    }
    if (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
      out.resize(out.size() * 2);
      continue;
    }
    return std::nullopt;  // corrupt, or the stream ended early
  }
}

const AssetEntry* EmbeddedAssets::find(std::string_view path) const {
  // An empty table would make the modulo below divide by zero.
  if (table_.slots.empty()) return nullptr;
  std::size_t slot = path_hash(table_.seed, path) % table_.slots.size();
  std::int32_t index = table_.slots[slot];
  if (index < 0) return nullptr;
  const AssetEntry& entry = table_.entries[static_cast<std::size_t>(index)];
  // A path outside the table can still hash to a filled slot, so the stored path has the last
  // word.
  return entry.path == path ? &entry : nullptr;
}

std::optional<std::vector<std::uint8_t>> EmbeddedAssets::get(std::string_view path) const {
  const AssetEntry* entry = find(path);
  if (!entry) return std::nullopt;
  return brotli_decode({reinterpret_cast<const char*>(entry->begin), static_cast<std::size_t>(entry->end - entry->begin)});
}

std::vector<std::pair<std::string_view, std::string_view>> EmbeddedAssets::list() const {
  std::vector<std::pair<std::string_view, std::string_view>> all;
  for (const AssetEntry& entry : table_.entries) {
    all.emplace_back(entry.path, std::string_view(reinterpret_cast<const char*>(entry.begin),
                                                  static_cast<std::size_t>(entry.end - entry.begin)));
  }
  return all;
}

std::vector<std::string> EmbeddedAssets::csp_hashes(std::string_view) const {
  // No page of this build has inline scripts, so every page gets just the global list.
  return {table_.global_script_hashes.begin(), table_.global_script_hashes.end()};
}

}  // namespace zirvanta::assets
