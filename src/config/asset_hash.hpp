#pragma once
// The path hash of the compiled-in asset map; the build step picks a seed for which the paths
// fall into distinct slots, so a look-up is one hash and one comparison.
#include <cstdint>
#include <string_view>

namespace zirvanta::assets {

constexpr std::uint64_t path_hash(std::uint64_t seed, std::string_view path) {
  std::uint64_t hash = 1469598103934665603ull ^ seed;
  for (char c : path) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 1099511628211ull;
  }
  return hash ^ (hash >> 29);
}

}  // namespace zirvanta::assets
