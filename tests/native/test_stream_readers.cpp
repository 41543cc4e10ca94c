// The three stream readers: every fixture gives the same pieces and the same outcome however the
// network splits its body (whole, at every byte offset, one byte at a time).
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "conversation/chunk_scan.hpp"
#include "conversation/stream_readers.hpp"
#include "tests/fuzz/stream_reader_fuzz.hpp"

namespace zirvanta::conversation {
namespace {

// Selects the factory in make_reader. The endless-event test prints the value as a number on
// failure, so 0, 1 and 2 there mean the readers in this order.
enum class Kind { kOpenAi, kAnthropic, kGemini };

// Hands back a new reader on each call. A reader keeps state between feeds, such as an unfinished
// event or having stopped, so one used for a second body would carry on from the first.
std::unique_ptr<StreamReader> make_reader(Kind kind) {
  switch (kind) {
    // This label comes back in front of the error text: the fixture with an error line expects
    // "openrouter Error: " and then the JSON as it was sent.
    case Kind::kOpenAi: return make_openai_stream_reader("openrouter");
    case Kind::kAnthropic: return make_anthropic_stream_reader();
    case Kind::kGemini: return make_gemini_stream_reader();
  }
  // Reached only with a value outside the enumerators, since each case above returns.
  return nullptr;
}

using Outcome = fuzz::ReadOutcome;

// Passes a way to make a reader, not a reader, so that no state is shared between two calls. The
// chunks are views into the caller's body, which has to live until the call returns.
Outcome read_in_pieces(Kind kind, const std::vector<std::string_view>& chunks) {
  return fuzz::read_body([kind] { return make_reader(kind); }, chunks);
}

// Puts content into the JSON as it stands, so the caller brings the quotes: delta("null") and
// delta("7") carry values that are not strings. No line end is added, which leaves it to the
// fixture. Some fixtures cut the leading "data: " with substr(6) to get the bare JSON, or with
// substr(5) to keep the blank before it, so changing that prefix breaks them.
std::string delta(const std::string& content) {
  return R"(data: {"id":"c1","object":"chat.completion.chunk","choices":[{"index":0,"delta":{"content":)" + content +
         R"(},"finish_reason":null}]})";
}

// Builds a whole event with its closing blank line, unlike delta, so calls can be joined directly.
// The text is raw JSON here too and needs its own quotes.
std::string anthropic_delta(const std::string& text) {
  return "event: content_block_delta\ndata: "
         R"({"type":"content_block_delta","index":0,"delta":{"type":"text_delta","text":)" +
         text + "}}\n\n";
}

// Builds one array element without the brackets and commas around it; the fixtures add those, and
// can so put line breaks, other values or an unfinished element between two answers.
std::string gemini_answer(const std::string& text) {
  return R"({"candidates":[{"content":{"parts":[{"text":)" + text + R"(}],"role":"model"},"index":0}]})";
}

const std::string kOpenRouterError = R"({"error":{"message":"Rate limit exceeded","code":429}})";
const std::string kAnthropicError = R"({"type":"error","error":{"type":"overloaded_error","message":"Overloaded"}})";
// The expected failure is a prefix plus these exact bytes. Parsing the element and writing it out
// again would lose the line breaks and indentation, so this text checks that the raw element is
// kept.
const std::string kGeminiError =
    "{\r\n  \"error\": {\r\n    \"code\": 429,\r\n    \"message\": \"Resource exhausted\",\r\n"
    "    \"status\": \"RESOURCE_EXHAUSTED\"\r\n  }\r\n}";

struct Fixture {
  // Becomes the last part of the test's name, so it must be unique in the table and hold only
  // letters, digits and underscores.
  const char* name;
  Kind kind;
  std::string body;
  // The pieces in order, then the failure text, or nullopt for a body that gives no error. An
  // empty string counts as a piece and differs from no piece at all.
  Outcome expected;
};

// The OpenAI rows fix these rules: "data:" needs no blank after it, but a line that starts with a
// blank is skipped. A lone carriage return does not end a line, so "lost" and "too" form one line
// that is not JSON and gives nothing. Content "" gives an empty piece, while null and 7 give none.
// A last line without a line feed is dropped.
std::vector<Fixture> fixtures() {
  // Anthropic differs from OpenAI in two ways: "data:" without a blank is ignored, though a
  // doubled "data: " is accepted, and a last line without a line feed counts. Gemini elements end
  // by bracket depth outside strings, so "a]}" inside a text closes nothing. It takes the first
  // part of the first candidate, passes over elements such as 7 or null, and reads nothing after
  // the closing bracket. After an error, none of the readers gives further pieces.
  return {
      {"openai_multibyte_characters", Kind::kOpenAi,
       delta(R"("héllo 😀")") + "\n\n" + delta(R"("日本")") + "\n\ndata: [DONE]\n\n",
       {{"héllo 😀", "日本"}, std::nullopt}},
      {"openai_crlf_comments_event_and_id_lines", Kind::kOpenAi,
       ": OPENROUTER PROCESSING\r\n\r\nevent: message\r\nid: 7\r\n" + delta(R"("a")") + "\r\n\r\n" +
           "data:" + delta(R"("b")").substr(6) + "\r\r\n" + " " + delta(R"("indented")") + "\r\n" +
           "data: [DONE]\r\n",
       {{"a", "b"}, std::nullopt}},
      {"openai_done_with_blanks_ends_the_stream", Kind::kOpenAi,
       delta(R"("x")") + "\ndata: [DONE] y\n" + "data: \t [DONE]  \t\n" + delta(R"("after")") + "\n" +
           "data: [DONE]\n",
       {{"x"}, std::nullopt}},
      {"openai_empty_and_missing_pieces", Kind::kOpenAi,
       delta(R"("")") + "\n" + delta("null") + "\n" + delta("7") + "\n" +
           R"(data: {"choices":[]})" "\n" R"(data: {"choices":[{"index":0}]})" "\n" + delta(R"("z")") + "\n",
       {{"", "z"}, std::nullopt}},
      {"openai_invalid_bytes_and_a_lone_carriage_return", Kind::kOpenAi,
       delta("\"a\xff" "b\"") + "\n" + delta(R"("lost")") + "\r" + delta(R"("too")") + "\n",
       {{"a\xEF\xBF\xBD" "b"}, std::nullopt}},
      {"openai_unicode_spaces_around_a_chunk_and_a_bad_sequence_before_one", Kind::kOpenAi,
       "data:\xE2\x80\xA8" + delta(R"("nbsp")").substr(5) + "\xC2\xA0\n" + "data:\xE2\xC0\xA8" + delta(R"("bad")").substr(5) +
           "\n" + delta(R"("end")") + "\n",
       {{"nbsp", "end"}, std::nullopt}},
      {"openai_final_line_without_line_feed_is_dropped", Kind::kOpenAi, delta(R"("kept")") + "\n" + delta(R"("cut")"),
       {{"kept"}, std::nullopt}},
      {"openai_error_line_ends_the_stream", Kind::kOpenAi,
       delta(R"("partial")") + "\n\ndata: " + kOpenRouterError + "\n\n" + delta(R"("never")") + "\n",
       {{"partial"}, "openrouter Error: " + kOpenRouterError}},

      {"anthropic_whole_stream_with_ping", Kind::kAnthropic,
       "event: message_start\ndata: "
       R"({"type":"message_start","message":{"id":"msg_1","role":"assistant","content":[]}})" "\n\n"
       "event: content_block_start\ndata: "
       R"({"type":"content_block_start","index":0,"content_block":{"type":"text","text":""}})" "\n\n"
       "event: ping\ndata: {\"type\": \"ping\"}\n\n" +
           anthropic_delta(R"("Hé")") + anthropic_delta(R"("llo 🌍")") +
           "event: content_block_stop\ndata: {\"type\":\"content_block_stop\",\"index\":0}\n\n"
           "event: message_delta\ndata: "
           R"({"type":"message_delta","delta":{"stop_reason":"end_turn"},"usage":{"output_tokens":3}})" "\n\n"
           "event: message_stop\ndata: {\"type\":\"message_stop\"}\n\n",
       {{"Hé", "llo 🌍"}, std::nullopt}},
      {"anthropic_error_event_after_a_piece", Kind::kAnthropic,
       anthropic_delta(R"("one")") + "event: error\ndata: " + kAnthropicError + "\n\n" + anthropic_delta(R"("two")"),
       {{"one"}, "Claude Error: " + kAnthropicError}},
      {"anthropic_prefixes_crlf_and_deltas_without_text", Kind::kAnthropic,
       "data:" R"({"type":"content_block_delta","delta":{"text":"no space"}})" "\r\n"
       "data: data: " R"({"type":"content_block_delta","delta":{"text":"twice"}})" "\r\n"
       "data: " R"({"type":"content_block_delta","delta":{"type":"input_json_delta","partial_json":"{"}})" "\r\n"
       "data: " R"({"type":"content_block_delta","delta":{"text":""}})" "\r\n",
       {{"twice", ""}, std::nullopt}},
      {"anthropic_final_line_without_line_feed_counts", Kind::kAnthropic,
       anthropic_delta(R"("a")") + "data: " R"({"type":"content_block_delta","delta":{"text":"end"}})" "\r",
       {{"a", "end"}, std::nullopt}},

      {"gemini_compact_array", Kind::kGemini,
       "[" + gemini_answer(R"("Hel")") + "," + gemini_answer(R"("lo ✨")") + "]",
       {{"Hel", "lo ✨"}, std::nullopt}},
      {"gemini_pretty_printed_with_crlf", Kind::kGemini,
       "[{\r\n  \"candidates\": [\r\n    {\r\n      \"content\": {\r\n        \"parts\": [\r\n          {\r\n"
       "            \"text\": \"first\"\r\n          }\r\n        ],\r\n        \"role\": \"model\"\r\n      }\r\n"
       "    }\r\n  ]\r\n}\r\n,\r\n" +
           gemini_answer(R"("second")") + "\r\n]\r\n",
       {{"first", "second"}, std::nullopt}},
      {"gemini_brackets_and_escapes_inside_strings", Kind::kGemini,
       "[" + gemini_answer(R"("a]}, \"[{\\")") + ", " + gemini_answer(R"("\u00e9\n")") + "]",
       {{"a]}, \"[{\\", "é\n"}, std::nullopt}},
      {"gemini_only_the_first_part_and_candidate", Kind::kGemini,
       R"([{"candidates":[{"content":{"parts":[{"inlineData":{}},{"text":"second part"}]}},)"
       R"({"content":{"parts":[{"text":"second candidate"}]}}]},)" +
           gemini_answer(R"("used")") + R"(,{"candidates":[]},7,"x",null])" + " trailing [" + gemini_answer("\"no\"") +
           "]",
       {{"used"}, std::nullopt}},
      {"gemini_error_element_after_a_piece", Kind::kGemini,
       "[" + gemini_answer(R"("before")") + ",\r\n" + kGeminiError + ",\r\n" + gemini_answer(R"("after")") + "]",
       {{"before"}, "Gemini Error: " + kGeminiError}},
      {"gemini_cut_element_is_dropped", Kind::kGemini, "[" + gemini_answer(R"("whole")") + ",{\"candidates\":[",
       {{"whole"}, std::nullopt}},
  };
}

class StreamFixture : public ::testing::TestWithParam<Fixture> {};

// A body of 100 bytes is read 103 times: once whole, 101 times in two chunks and once byte by
// byte. The work grows with the square of the length, so bodies in the table should stay short.
TEST_P(StreamFixture, SameOutcomeWhateverTheSplit) {
  const Fixture& fixture = GetParam();
  // GetParam returns a reference to the stored parameter, so the views cut from this body stay
  // valid for the whole test.
  const std::string_view body = fixture.body;
  EXPECT_EQ(read_in_pieces(fixture.kind, {body}), fixture.expected);

  // The range includes both ends, so the first and last rounds pair the body with an empty chunk.
  // The cuts between them fall inside multi-byte characters, between \r and \n, and in the middle
  // of "data:" or an escape.
  for (std::size_t cut = 0; cut <= body.size(); ++cut) {
    Outcome outcome = read_in_pieces(fixture.kind, {body.substr(0, cut), body.substr(cut)});
    // ASSERT stops at the first bad offset; EXPECT would report one broken rule again for many
    // cuts.
    ASSERT_EQ(outcome, fixture.expected) << "split at byte " << cut;
  }

  std::vector<std::string_view> bytes;
  for (std::size_t i = 0; i < body.size(); ++i) bytes.push_back(body.substr(i, 1));
  EXPECT_EQ(read_in_pieces(fixture.kind, bytes), fixture.expected) << "one byte at a time";
}

INSTANTIATE_TEST_SUITE_P(Readers, StreamFixture, ::testing::ValuesIn(fixtures()),
                         [](const auto& info) { return std::string(info.param.name); });

// An event that never ends (one line, one array element) stops the answer once it passes the
// limit, in megabyte chunks as the network brings it; what came before it stays.
TEST(StreamReaders, AnEndlessEventStopsTheAnswerAtTheLimit) {
  // Holds no quote, line feed or bracket, so however often it is fed it stays inside the string
  // that the opening left open.
  const std::string filler(std::size_t{1} << 20, 'a');
  // Each opening has one complete event with "Hi" and then starts another that breaks off inside
  // its text.
  const std::vector<std::pair<Kind, std::string>> openings = {
      {Kind::kOpenAi, delta(R"("Hi")") + "\n\ndata: {\"choices\":[{\"delta\":{\"content\":\""},
      {Kind::kAnthropic, anthropic_delta(R"("Hi")") + "data: {\"type\":\"content_block_delta\",\"delta\":{\"text\":\""},
      {Kind::kGemini, "[" + gemini_answer(R"("Hi")") + ",{\"candidates\":[{\"content\":{\"parts\":[{\"text\":\""},
  };
  for (const auto& [kind, opening] : openings) {
    auto reader = make_reader(kind);
    std::vector<std::string> pieces;
    reader->feed(opening, pieces);
    std::size_t fed = 0;
    // The second condition ends the loop for a reader that fails to stop, so the test then fails
    // at the assertion below instead of running on.
    while (!reader->stopped() && fed <= 2 * kMaxStreamEventBytes) {
      reader->feed(filler, pieces);
      fed += filler.size();
    }
    ASSERT_TRUE(reader->stopped()) << static_cast<int>(kind);
    // A further chunk is fed only while the reader has not stopped, so the one that crosses the
    // limit may overshoot by up to its own size. The opening's bytes are not counted in fed.
    EXPECT_LE(fed, kMaxStreamEventBytes + filler.size());
    EXPECT_EQ(reader->failure(), std::optional<std::string>(kOverlongEvent));
    // Also checks that no part of the unfinished text was handed out.
    EXPECT_EQ(pieces, std::vector<std::string>{"Hi"});
  }
}

// The one-pass scanner answers as parsing the chunk whole does.
TEST(ChatChunkScan, AgreesWithTheWholeDocumentParser) {
  const char* const payloads[] = {
      R"({"choices":[{"delta":{"content":"plain"}}]})",
      R"({"choices":[{"delta":{"cont\u0065nt":"\ud83d\ude00 \n\"q\" \/ \u00e9"}}]})",
      R"({"choices":[{"delta":{"content":"first","content":null}}]})",
      R"({"choices":[{"delta":{"content":"a\nb","\u0078":"c\td"}}]})",
      R"({"choices":[{"delta":{"content":"a\u00e9","content":"\"second\""}}]})",
      R"({"choices":[{"delta":{"content":"a"}}],"choices":[]})",
      R"({"choices":[{"delta":{"content":"a"},"delta":{}}]})",
      R"({"choices":[{"delta":{"content":"a"}},{"delta":{"content":"second"}}]})",
      R"({"choices":[5,{"delta":{"content":"second"}}]})",
      R"({"error":null,"choices":[{"delta":{"content":"x"}}]})",
      R"({"error":{"message":"m"},"error":null})",
      R"({"error":false})",
      R"([{"choices":[{"delta":{"content":"not at the root"}}]}])",
      R"({"nested":{"error":1,"choices":[{"delta":{"content":"deeper"}}]}})",
      R"({"n":-0.5e+3,"m":1e400})",
      R"({"n":01})",
      R"({"n":1.})",
      R"({"s":"\ud800"})",
      R"({"s":"\udc00"})",
      "{\"s\":\"tab\there\"}",
      "{\"s\":\"\xED\xA0\x80\"}",
      "{\"s\":\"\xF0\x9F\x98\x80\"}",
      R"({"a":[1,2,]})",
      R"({"a":tru})",
      R"({} {})",
      "",
      "  {\"choices\":[{\"delta\":{\"content\":\"\"}}]}  ",
  };
  for (const char* payload : payloads) {
    ChunkFields scanned, parsed;
    // The result decides which status the scanner must give. The fields are compared for text that
    // is not JSON too, so both functions must leave the same values behind after a failed read.
    const bool is_json = parse_chat_chunk(payload, parsed);
    ASSERT_EQ(scan_chat_chunk(payload, scanned), is_json ? ChunkScan::kFields : ChunkScan::kNotJson) << payload;
    EXPECT_EQ(scanned.has_error, parsed.has_error) << payload;
    EXPECT_EQ(scanned.content, parsed.content) << payload;
  }
  ChunkFields fields;
  // A hundred nested arrays are valid JSON, yet the scanner gives up with a status of its own.
  // That is why this case stands outside the comparison above.
  EXPECT_EQ(scan_chat_chunk(std::string(100, '[') + std::string(100, ']'), fields), ChunkScan::kTooDeep);
}

// A stream's chunks read one after another answer as each read alone, also when a chunk has the
// last one's bytes around a text that is not a plain string, or that ends early.
TEST(ChatChunkScan, ChunksOfOneStreamAnswerAsEachAlone) {
  // Order matters within a list, since neighbours share the bytes around the content. The "early"
  // chunk begins and ends like the one before it, but its document closes right after "early" and
  // the usual ending follows as surplus, so it is not JSON. Comparing only the start and end with
  // the last chunk would accept it.
  const std::vector<std::vector<std::string>> streams = {
      {R"({"id":"c","choices":[{"index":0,"delta":{"content":"one"},"finish_reason":null}]})",
       R"({"id":"c","choices":[{"index":0,"delta":{"content":"two \"q\" \n \u00e9\ud83d\ude00"},"finish_reason":null}]})",
       R"({"id":"c","choices":[{"index":0,"delta":{"content":""},"finish_reason":null}]})",
       "{\"id\":\"c\",\"choices\":[{\"index\":0,\"delta\":{\"content\":\"h\xC3\xA9 \xE2\x80\xA8\"},\"finish_reason\":null}]}",
       "{\"id\":\"c\",\"choices\":[{\"index\":0,\"delta\":{\"content\":\"\xFF\"},\"finish_reason\":null}]}",
       "{\"id\":\"c\",\"choices\":[{\"index\":0,\"delta\":{\"content\":\"tab\there\"},\"finish_reason\":null}]}",
       R"({"id":"c","choices":[{"index":0,"delta":{"content":"bad \q"},"finish_reason":null}]})",
       R"({"id":"c","choices":[{"index":0,"delta":{"content":null},"finish_reason":null}]})",
       R"({"id":"c","choices":[{"index":0,"delta":{"content":"early"},"finish_reason":null}]}"},"finish_reason":null}]})",
       R"({"id":"c","choices":[{"index":0,"delta":{"content":"x"}, "finish_reason":null}]})",
       R"({"id":"c","choices":[{"index":0,"delta":{"content":"x"},"finish_reason":null}]} )",
       R"({"id":"c","choices":[{"index":0,"delta":{"content":"x"},"finish_reason":null}]}])",
       R"({"id":"c","choices":[{"index":0,"delta":{"content":"after all"},"finish_reason":null}]})"},
      {R"({"choices":[{"delta":{"content":"a","content":"b"}}]})", R"({"choices":[{"delta":{"content":"a","content":"c"}}]})",
       R"({"choices":[{"delta":{"content":"z","content":"c"}}]})"},
      {R"({"choices":[{"delta":{"content":"a"},"delta":{}}]})", R"({"choices":[{"delta":{"content":"b"},"delta":{}}]})"},
      {R"({"error":{"code":1},"choices":[{"delta":{"content":"a"}}]})", R"({"error":{"code":1},"choices":[{"delta":{"content":"b"}}]})",
       R"({"error":null,"choices":[{"delta":{"content":"b"}}]})"},
  };
  for (const auto& chunks : streams) {
    // One scanner serves a whole list, so what it keeps from one chunk is there for the next.
    // Creating it inside the inner loop would leave nothing to test.
    ChatChunkScanner stream;
    for (const std::string& payload : chunks) {
      // Both results start empty for each chunk, so a value left from the chunk before can only
      // come from the scanner itself.
      ChunkFields scanned, parsed;
      const bool is_json = parse_chat_chunk(payload, parsed);
      ASSERT_EQ(stream.scan(payload, scanned), is_json ? ChunkScan::kFields : ChunkScan::kNotJson) << payload;
      EXPECT_EQ(scanned.has_error, parsed.has_error) << payload;
      EXPECT_EQ(scanned.content, parsed.content) << payload;
    }
  }
}

// Strings are read several bytes at a time: a byte that ends the plain run (quote, backslash,
// control, the start of a multi-byte character, a bad byte) is found wherever it stands, in the
// content and in a key, in strings of every length around a word.
TEST(ChatChunkScan, FindsEveryKindOfByteAtEveryPlaceInAString) {
  // Some entries change meaning with what follows. A single backslash before the b filler makes
  // the valid escape \b, but with nothing after it, it escapes the closing quote and the payload
  // is no longer JSON.
  const std::string specials[] = {"\\\"", "\\\\", "\\n", "\\u00e9", "\\ud83d\\ude00", "\"", "\\", "\x01", "\x1f",
                                  "\x7f", " ", "\xC3\xA9", "\xE2\x80\xA8", "\xF0\x9F\x98\x80", "\xC3", "\xFF", "\x80", "\xED\xA0\x80"};
  for (const std::string& special : specials) {
    // Gives 18 starting places, past two words of eight bytes; the lengths after it stand around
    // one such word. With 18 specials and three payloads that makes 18 * 18 * 5 * 3 = 4860
    // comparisons.
    for (std::size_t before = 0; before <= 17; ++before) {
      for (std::size_t after : {std::size_t{0}, std::size_t{1}, std::size_t{7}, std::size_t{8}, std::size_t{9}}) {
        const std::string text = std::string(before, 'a') + special + std::string(after, 'b');
        // The text stands as the content itself, as a key before the content, and as a key at the
        // root before "error". In the last two, a string end found at the wrong place would spoil
        // the fields that follow.
        for (const std::string& payload : {R"({"choices":[{"delta":{"content":")" + text + R"("}}]})",
                                           R"({"choices":[{"delta":{")" + text + R"(":"x","content":"y"}}]})",
                                           R"({")" + text + R"(":1,"error":null})"}) {
          ChunkFields scanned, parsed;
          const bool is_json = parse_chat_chunk(payload, parsed);
          ASSERT_EQ(scan_chat_chunk(payload, scanned), is_json ? ChunkScan::kFields : ChunkScan::kNotJson) << payload;
          EXPECT_EQ(scanned.has_error, parsed.has_error) << payload;
          EXPECT_EQ(scanned.content, parsed.content) << payload;
        }
      }
    }
  }
}

}  // namespace
}  // namespace zirvanta::conversation
