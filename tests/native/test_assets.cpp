/*
 * Compares the embedded asset table with the built files on disk, then checks how a requested path
 * becomes a file, a page or nothing. Tests that need the real assets open them through
 * generated_table(), while expected bytes come from the directory in ZIRVANTA_TEST_DIST_DIR, so
 * table and directory must stem from the same build. EmbeddedAssets matches exact paths;
 * resolve_asset adds the page fallback on top. The last test lays out a small table by hand, as it
 * needs streams that fail to decode.
 */
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "config/asset_hash.hpp"
#include "config/embedded_assets.hpp"
#include "platform/asset_resolve.hpp"

namespace fs = std::filesystem;
using namespace zirvanta;

namespace {

// Binary mode keeps line endings untouched on platforms that translate them. A file that cannot be
// opened gives an empty vector, not an error.
std::vector<std::uint8_t> file_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Builds a CSP source expression, single quotes included. EVP_EncodeBlock also writes a closing
// NUL that its return value leaves out, so the string is cut to `size`.
std::string hash_of(const std::vector<std::uint8_t>& data) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(data.data(), data.size(), digest, &length, EVP_sha256(), nullptr);
  unsigned char encoded[128];
  int size = EVP_EncodeBlock(encoded, digest, static_cast<int>(length));
  return "'sha256-" + std::string(reinterpret_cast<char*>(encoded), static_cast<std::size_t>(size)) + "'";
}

const fs::path kDist = ZIRVANTA_TEST_DIST_DIR;

}  // namespace

TEST(EmbeddedAssets, EveryBuiltFileDecodesToItsExactBytes) {
  assets::EmbeddedAssets table(assets::generated_table());
  std::size_t files = 0;
  for (const auto& entry : fs::recursive_directory_iterator(kDist)) {
    if (!entry.is_regular_file()) continue;
    ++files;
    // Table keys start with "/" and use forward slashes; generic_string() gives those on Windows
    // too.
    const std::string path = "/" + fs::relative(entry.path(), kDist).generic_string();
    auto decoded = table.get(path);
    ASSERT_TRUE(decoded.has_value()) << path;
    EXPECT_EQ(*decoded, file_bytes(entry.path())) << path;
  }
  // The loop finds files missing from the table; equal counts also rule out table entries that
  // have no file on disk.
  EXPECT_EQ(table.list().size(), files);
  // An empty directory would pass everything above with 0 == 0.
  EXPECT_GE(files, 3u);
}

TEST(EmbeddedAssets, TheTokenRanksAreEmbeddedOnce) {
  // The first ranks of "cl100k_base", as its rank file writes them.
  static constexpr std::string_view kFirstRanks = "IQ== Ig== Iw==";
  assets::EmbeddedAssets table(assets::generated_table());
  std::vector<std::string> holders;
  for (const auto& [path, stored] : table.list()) {
    auto decoded = table.get(path);
    ASSERT_TRUE(decoded.has_value()) << path;
    // The search runs on decoded bytes, since the stored streams are compressed and would not show
    // the text.
    if (std::string_view(reinterpret_cast<const char*>(decoded->data()), decoded->size()).find(kFirstRanks) != std::string_view::npos) {
      holders.push_back(std::string(path));
    }
  }
  ASSERT_EQ(holders.size(), 1u);
  EXPECT_TRUE(holders[0].starts_with("/assets/cl100k_base-")) << holders[0];
}

// get() neither folds case nor adds a slash or an extension; such leniency belongs to
// resolve_asset.
TEST(EmbeddedAssets, PathsMatchExactly) {
  assets::EmbeddedAssets table(assets::generated_table());
  EXPECT_TRUE(table.get("/index.html"));
  EXPECT_TRUE(table.get("/dots.svg"));
  for (const char* path : {"index.html", "/Index.html", "/index.html/", "/index", "/Dots.svg", ""}) {
    EXPECT_FALSE(table.get(path)) << path;
  }
}

// A path counts as a page when its last segment has no extension or ends in .html. "/index" finds
// "/index.html" by adding the extension, while "/canvas" has no page of its own and gets the start
// page. The dot in "/v1.2/notes" sits in a directory name, so it does not make the path a file.
TEST(AssetProtocol, APageFallsBackToHtmlThenToTheStartPage) {
  assets::EmbeddedAssets table(assets::generated_table());
  const auto start = file_bytes(kDist / "index.html");
  const std::pair<const char*, const char*> cases[] = {
      {"/index.html", "/index.html"}, {"/index", "/index.html"},     {"/canvas", "/index.html"},
      {"/settings", "/index.html"},   {"/INDEX.HTML", "/index.html"}, {"/settings/", "/index.html"},
      {"/v1.2/notes", "/index.html"}, {"/gone.html", "/index.html"},
  };
  for (const auto& [request, served] : cases) {
    auto asset = platform::resolve_asset(table, request);
    ASSERT_TRUE(asset) << request;
    // The asset reports the path that was served, not the one requested.
    EXPECT_EQ(asset->path, served) << request;
    EXPECT_EQ(asset->bytes, start) << request;
  }
}

// Other extensions get no fallback, so a missing script or font is not answered with HTML. "/a."
// is refused too, although nothing follows its dot.
TEST(AssetProtocol, AFileIsServedAsItselfOrNotAtAll) {
  assets::EmbeddedAssets table(assets::generated_table());
  auto dots = platform::resolve_asset(table, "/dots.svg");
  ASSERT_TRUE(dots);
  EXPECT_EQ(dots->path, "/dots.svg");
  EXPECT_EQ(dots->bytes, file_bytes(kDist / "dots.svg"));
  for (const char* path : {"/missing.svg", "/Dots.svg", "/assets/index-gone.js", "/fonts/none.woff2", "/a."}) {
    EXPECT_FALSE(platform::resolve_asset(table, path)) << path;
  }
}

TEST(AssetProtocol, ContentTypesFollowTheExtension) {
  const std::pair<const char*, const char*> cases[] = {
      {"/index.html", "text/html; charset=utf-8"},
      {"/assets/index-abc.js", "text/javascript; charset=utf-8"},
      {"/assets/index-abc.css", "text/css; charset=utf-8"},
      {"/fonts/Figtree.ttf", "font/ttf"},
      {"/fonts/OFL.txt", "text/plain; charset=utf-8"},
      {"/a.svg", "image/svg+xml"},
      {"/no-extension", "application/octet-stream"},
      {"/dir.d/file", "application/octet-stream"},
  };
  for (const auto& [path, type] : cases) EXPECT_EQ(platform::content_type_for(path), type) << path;
}

// The vectors are compared whole, so csp_hashes must also keep the order of list().
TEST(EmbeddedAssets, ScriptHashesAreTheBase64Sha256OfEachDecodedScript) {
  assets::EmbeddedAssets table(assets::generated_table());
  std::vector<std::string> expected;
  for (const auto& [path, stored] : table.list()) {
    if (path.ends_with(".js")) expected.push_back(hash_of(*table.get(path)));
  }
  ASSERT_FALSE(expected.empty());
  const auto hashes = table.csp_hashes("/index.html");
  EXPECT_EQ(hashes, expected);
  // 53 = 2 quotes + 7 for "sha256-" + 44 base64 characters for a 32-byte digest.
  for (const std::string& hash : hashes) EXPECT_EQ(hash.size(), 53u);
}

TEST(EmbeddedAssets, AStreamThatDoesNotDecodeCountsAsMissing) {
  // A hand-made table: a valid start page, a corrupt stream and a truncated one.
  assets::EmbeddedAssets real(assets::generated_table());
  std::string good;
  for (const auto& [path, stream] : real.list()) {
    if (path == "/index.html") good = std::string(stream);
  }
  ASSERT_FALSE(good.empty());
  // The entries below hold raw pointers into these three strings, which must therefore outlive the
  // table and stay unmodified.
  static const std::string corrupt = "\xff\xfe not brotli at all";
  static const std::string truncated = good.substr(0, good.size() / 2);
  static const std::string whole = good;
  auto bytes = [](const std::string& s) { return reinterpret_cast<const unsigned char*>(s.data()); };
  const assets::AssetEntry entries[] = {
      {"/index.html", bytes(whole), bytes(whole) + whole.size()},
      {"/bad.js", bytes(corrupt), bytes(corrupt) + corrupt.size()},
      {"/cut.js", bytes(truncated), bytes(truncated) + truncated.size()},
  };
  // Slots found by trying seeds, as the build step does.
  std::vector<std::int32_t> slots;
  std::uint64_t seed = 0;
  for (;; ++seed) {
    // Three entries go into eight slots, with -1 marking a free one. Each seed starts from a
    // cleared array, because a failed try leaves its indexes behind.
    slots.assign(8, -1);
    bool clash = false;
    for (std::int32_t i = 0; i < 3 && !clash; ++i) {
      // The modulus must match the slot count assigned above, or the index could run past the
      // vector.
      auto slot = assets::path_hash(seed, entries[i].path) % 8;
      clash = slots[slot] != -1;
      slots[slot] = i;
    }
    if (!clash) break;
  }
  assets::EmbeddedAssets table(assets::AssetTable{entries, slots, seed, {}});
  EXPECT_TRUE(table.get("/index.html"));
  EXPECT_FALSE(table.get("/bad.js"));
  EXPECT_FALSE(table.get("/cut.js"));
  // A script that does not decode is missing: never the start page in its place.
  EXPECT_FALSE(platform::resolve_asset(table, "/bad.js"));
}
