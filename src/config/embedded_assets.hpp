#pragma once
// The front end compiled into the executable: every file of dist/ as one Brotli stream, found
// through a perfect-hash map made at build time, decoded anew on every request.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/context.hpp"

namespace zirvanta::assets {

struct AssetEntry {
  std::string_view path;
  const unsigned char* begin;
  const unsigned char* end;
};

struct AssetTable {
  std::span<const AssetEntry> entries;  // table order
  std::span<const std::int32_t> slots;  // entry index per hash slot, -1 when empty
  std::uint64_t seed = 0;
  std::span<const std::string_view> global_script_hashes;
};

/// The table the build generated from dist/.
AssetTable generated_table();

/// Decodes one whole Brotli stream; nothing when it does not decode.
std::optional<std::vector<std::uint8_t>> brotli_decode(std::string_view stream);

class EmbeddedAssets final : public platform::Assets {
 public:
  explicit EmbeddedAssets(AssetTable table) : table_(table) {}

  std::optional<std::vector<std::uint8_t>> get(std::string_view path) const override;
  std::vector<std::pair<std::string_view, std::string_view>> list() const override;
  std::vector<std::string> csp_hashes(std::string_view html_path) const override;

 private:
  const AssetEntry* find(std::string_view path) const;
  AssetTable table_;
};

}  // namespace zirvanta::assets
