/*
 * Runs the in-memory credential store through a shared table of cases, then checks how a provider
 * id becomes a key or an error text, and last how raw bytes are judged as UTF-8 and counted in
 * UTF-16 units. Each test builds its own store, so a key or a failure set in one cannot reach the
 * next.
 */
#include <gtest/gtest.h>

#include "credentials/api_keys.hpp"
#include "credentials/memory_store.hpp"
#include "credential_stores/store_cases.hpp"
#include "platform/utf8.hpp"

using namespace zirvanta;
using namespace zirvanta::credentials;
using zirvanta::platform::is_utf8;

namespace {

class MemoryStoreCases : public ::testing::TestWithParam<store_cases::Case> {};

TEST_P(MemoryStoreCases, BehaveAsEveryPlatformStore) {
  MemoryCredentialStore store;
  // One case can yield several mismatches, and reporting them without stopping shows them
  // together.
  for (const std::string& mismatch : store_cases::run(store, GetParam())) ADD_FAILURE() << mismatch;
}

// The index starts again at 0 for each instantiation, so the SharedTable and CaseKept prefixes are
// what keep the full test names apart.
std::string case_name(const ::testing::TestParamInfo<store_cases::Case>& info) {
  return "case_" + std::to_string(info.index);
}

INSTANTIATE_TEST_SUITE_P(SharedTable, MemoryStoreCases, ::testing::ValuesIn(store_cases::all()), case_name);
INSTANTIATE_TEST_SUITE_P(CaseKept, MemoryStoreCases, ::testing::Values(store_cases::case_kept()), case_name);

TEST(ReadStoredKey, GivesTheKeyUnchangedEvenWhenEmpty) {
  MemoryCredentialStore store;
  store.set("openai", "  sk-1  ");
  store.set("blank", "");
  EXPECT_EQ(*read_stored_key(store, "openai"), "  sk-1  ");
  Result<std::string> blank = read_stored_key(store, "blank");
  ASSERT_TRUE(blank.ok());
  EXPECT_EQ(*blank, "");
}

// The id goes into the text untrimmed and with its case kept, hence the doubled spaces around
// OpenAI. A locked or undecodable store gives the same text as an absent key.
TEST(ReadStoredKey, NamesTheIdExactlyAsPassedWhenNoKeyCanBeRead) {
  MemoryCredentialStore store;
  store.set("openai", "k");
  EXPECT_EQ(read_stored_key(store, " OpenAI ").error(), "Please set the  OpenAI  API key in settings.");
  store.fail_with(platform_error("the keyring is locked"));
  EXPECT_EQ(read_stored_key(store, "openai").error(), "Please set the openai API key in settings.");
  store.fail_with(bad_encoding_error());
  EXPECT_EQ(read_stored_key(store, "openai").error(), "Please set the openai API key in settings.");
}

TEST(ReadStoredKey, AnEntryRefusedForItsLengthGivesTheStoresText) {
  MemoryCredentialStore store;
  EXPECT_EQ(read_stored_key(store, std::string(600, 'p')).error(),
            "Attribute 'user' is longer than platform limit of 513 chars");
}

// The size is given apart from the bytes because a case may hold a NUL, where a length taken from
// the C string would stop.
struct Utf8Case {
  const char* bytes;
  std::size_t size;
  bool valid;
  std::size_t units;  // UTF-16 code units, when valid
};

TEST(StoreText, Utf8IsCheckedAndCountedInUtf16Units) {
  // In the third row, characters of 2, 3 and 4 bytes make 9 bytes; they take 1, 1 and 2 units, so
  // 4.
  const Utf8Case cases[] = {
      {"", 0, true, 0},
      {"a\0b", 3, true, 3},
      {"\xc3\xa9\xe2\x82\xac\xf0\x9f\x94\x91", 9, true, 4},
      {"\xf4\x8f\xbf\xbf", 4, true, 2},   // U+10FFFF
      {"\xc3", 1, false, 0},              // cut short
      {"\xc0\xaf", 2, false, 0},          // overlong
      {"\xe0\x80\xaf", 3, false, 0},      // overlong
      {"\xed\xa0\x80", 3, false, 0},      // a surrogate
      {"\xf4\x90\x80\x80", 4, false, 0},  // past U+10FFFF
      {"\xff", 1, false, 0},
      {"a\x80", 2, false, 0},  // a lone continuation byte
  };
  for (const Utf8Case& c : cases) {
    std::string_view text(c.bytes, c.size);
    EXPECT_EQ(is_utf8(text), c.valid) << ::testing::PrintToString(std::string(text));
    if (c.valid) {
      EXPECT_EQ(utf16_units(text), c.units) << ::testing::PrintToString(std::string(text));
    }
  }
}

}  // namespace
