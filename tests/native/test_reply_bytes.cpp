// Answers of raw bytes waiting for the page under one-time tokens: given once, to the exact token,
// within their time, within the bound; which requests may read them at all; and the memory file
// they are offered to the web process in.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "platform/page_bytes.hpp"
#include "platform/reply_bytes.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace zirvanta::platform;
using zirvanta::Result;
using Clock = ReplyBytes::Clock;

namespace {

// Checks a store that trades byte strings for one-time tokens, the origin rule for reading them,
// and the sealed file that carries them. The store's tests pass the time into hold, take and
// expire, so they move the clock by arithmetic instead of waiting. Each test builds its own store,
// and no token or byte count carries over to the next. The helper's 256 byte values go through
// both the store and the file, where a text conversion or a stop at a zero byte would show up as a
// difference.
std::string every_byte_value() {
  std::string bytes;
  for (int value = 0; value < 256; ++value) bytes += static_cast<char>(value);
  return bytes;
}

}  // namespace

TEST(ReplyBytes, GivesTheBytesOnceToTheExactToken) {
  ReplyBytes replies;
  const Clock::time_point now = Clock::now();
  // The explicit length keeps the zero byte: built from the literal alone, the string would end
  // there and be empty. The store therefore holds 256 + 2 = 258 bytes.
  const std::string bytes = every_byte_value() + std::string("\x00\xff", 2);
  Result<std::string> token = replies.hold(bytes, now);
  ASSERT_TRUE(token);
  EXPECT_EQ(replies.held(), bytes.size());

  // The wrong tokens are empty, one character short, one too long, and one whose last character is
  // g, which no hex token can contain. The correct take afterwards also shows that a failed
  // attempt does not use up the entry.
  for (const std::string& wrong : {std::string(), token->substr(1), *token + "0", token->substr(0, 63) + "g"}) {
    EXPECT_FALSE(replies.take(wrong, now)) << wrong;
  }
  EXPECT_EQ(replies.take(*token, now), bytes);
  EXPECT_FALSE(replies.take(*token, now)) << "a token reads its bytes once";
  EXPECT_EQ(replies.held(), 0u);
  // An empty answer still gets a token and reads back as an empty string, which is a different
  // result from the refusal a spent token gets.
  EXPECT_EQ(replies.take(*replies.hold("", now), now), "");
}

TEST(ReplyBytes, TokensAreLongRandomAndDistinct) {
  ReplyBytes replies;
  std::set<std::string> tokens;
  for (int i = 0; i < 200; ++i) {
    Result<std::string> token = replies.hold("x", Clock::now());
    ASSERT_TRUE(token);
    EXPECT_EQ(token->size(), 64u);
    EXPECT_EQ(token->find_first_not_of("0123456789abcdef"), std::string::npos) << *token;
    tokens.insert(*token);
  }
  // The set drops duplicates, so 200 entries mean that no two tokens were equal.
  EXPECT_EQ(tokens.size(), 200u);
}

TEST(ReplyBytes, BytesNeverFetchedAreReleasedOnceTheirTimeHasPassed) {
  ReplyBytes replies;
  const Clock::time_point start = Clock::now();
  Result<std::string> early = replies.hold("early", start);
  Result<std::string> late = replies.hold("late", start + std::chrono::seconds(20));
  // This is the exact moment the early entry's time ends, so the limit itself already counts as
  // expired. The late entry has 20 seconds left, and its 4 bytes are what remains held.
  const Clock::time_point after_early = start + ReplyBytes::kLifetime;
  replies.expire(after_early);
  EXPECT_EQ(replies.held(), 4u);
  EXPECT_FALSE(replies.take(*early, after_early));
  EXPECT_EQ(replies.take(*late, after_early), "late");

  // No expire call follows this one: the late take must refuse by itself and also release the 5
  // bytes, since the held count drops to zero.
  Result<std::string> stale = replies.hold("stale", start);
  EXPECT_FALSE(replies.take(*stale, start + ReplyBytes::kLifetime + std::chrono::seconds(1)))
      << "taking checks the time too, whether or not the timer has run";
  EXPECT_EQ(replies.held(), 0u);
}

TEST(ReplyBytes, HoldsNoMoreThanItsBoundAndMakesRoomAgainOnceRead) {
  ReplyBytes replies(10);
  const Clock::time_point now = Clock::now();
  // With a bound of 10, these 6 bytes leave room for 4. Five more would make 11 and are refused,
  // four make exactly 10, and one more is refused. Taking the first answer leaves 4 held, so 6 fit
  // again.
  Result<std::string> first = replies.hold("123456", now);
  ASSERT_TRUE(first);
  Result<std::string> refused = replies.hold("12345", now);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "The answer is too large to hand to the page while other answers wait to be read.");
  EXPECT_TRUE(replies.hold("1234", now)) << "exactly up to the bound";
  EXPECT_FALSE(replies.hold("1", now));
  EXPECT_TRUE(replies.take(*first, now));
  EXPECT_TRUE(replies.hold("123456", now));
  EXPECT_FALSE(ReplyBytes(3).hold("1234", now)) << "one answer above the bound on its own";
}

TEST(ReplyBytes, ClearingForgetsEveryToken) {
  ReplyBytes replies;
  const Clock::time_point now = Clock::now();
  Result<std::string> a = replies.hold("a", now);
  Result<std::string> b = replies.hold("b", now);
  replies.clear();
  EXPECT_EQ(replies.held(), 0u);
  EXPECT_FALSE(replies.take(*a, now));
  EXPECT_FALSE(replies.take(*b, now));
}

TEST(ReplyBytes, OnlyTheAppsPagesMayReadThem) {
  const std::vector<std::string> pages = {"app://localhost", "http://localhost:5173"};
  struct Case {
    const char* method;
    std::optional<std::string_view> origin;
    bool allowed;
  };
  // Origins are compared as whole strings with case kept, so a longer host that begins with an
  // allowed origin fails, as does the same origin in capitals. An absent origin passes for GET,
  // but an empty one is a value that matches no page.
  const Case cases[] = {
      {"GET", std::nullopt, true},  // the page's fetch of its own origin names none
      {"GET", "app://localhost", true},
      {"GET", "http://localhost:5173", true},
      {"GET", "https://example.com", false},
      {"GET", "null", false},
      {"GET", "app://localhost.example.com", false},
      {"GET", "APP://LOCALHOST", false},
      {"GET", "", false},
      {"POST", std::nullopt, false},
      {"HEAD", "app://localhost", false},
      {"", std::nullopt, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(may_read_reply_bytes(c.method, c.origin, pages), c.allowed) << c.method << " " << c.origin.value_or("(none)");
  }
}

// The memory file the web process's extension reads the bytes from: exactly the bytes, and
// sealed, so neither side can change them or their size once it has been handed over.
TEST(SealedMemoryFile, HoldsExactlyTheBytesAndCannotChange) {
  // The third size is 7 bytes past 3 MiB, so a copy that works in round blocks and loses its tail
  // would be noticed.
  for (const std::string& bytes : {every_byte_value(), std::string(), std::string(3 * 1024 * 1024 + 7, '\xff')}) {
    Result<UniqueFd> file = sealed_memory_file(bytes);
    ASSERT_TRUE(file) << file.error();
    struct stat info {};
    ASSERT_EQ(fstat(file->get(), &info), 0);
    EXPECT_EQ(static_cast<std::size_t>(info.st_size), bytes.size());
    std::string read_back(bytes.size(), '\0');
    EXPECT_EQ(pread(file->get(), read_back.data(), read_back.size(), 0), static_cast<ssize_t>(bytes.size()));
    EXPECT_EQ(read_back, bytes);

    EXPECT_EQ(pwrite(file->get(), "x", 1, 0), -1) << "written after sealing";
    // Cutting an empty file to zero changes nothing, so there would be no shrinking for a seal to
    // refuse.
    if (!bytes.empty()) {
      EXPECT_NE(ftruncate(file->get(), 0), 0) << "shrunk after sealing";
    }
    EXPECT_NE(ftruncate(file->get(), static_cast<off_t>(bytes.size() + 4096)), 0) << "grown after sealing";
    // Adding an empty set of seals succeeds on a memory file that still accepts seals, so the
    // failure shows that the set is final.
    EXPECT_EQ(fcntl(file->get(), F_ADD_SEALS, 0), -1) << "its seals can be changed";
    EXPECT_TRUE(fcntl(file->get(), F_GETFD) & FD_CLOEXEC) << "a started program would inherit it";
  }
}
