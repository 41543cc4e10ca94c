/*
 * Turns the streamed bodies of three provider formats into text pieces. Each feed passes network
 * bytes to a splitter, which calls back with every line or array element they complete; the
 * callback parses it and appends a piece, skips it, or ends the stream. State lives in the reader
 * between feeds, so a reader serves one stream. Once it has stopped, further bytes are ignored.
 */
#include "conversation/stream_readers.hpp"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "conversation/chunk_scan.hpp"
#include "net/http.hpp"
#include "net/json_access.hpp"
#include "net/text.hpp"

namespace zirvanta::conversation {

using net::member;
using net::text_at;
using nlohmann::json;

namespace {

bool is_json_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

bool has_error(const json& value) {
  // An explicit "error": null counts as no error.
  return !member(value, "error").is_null();
}

// "data:" lines of chat-completions chunks; "[DONE]" ends the stream.
class OpenAiStreamReader : public StreamReader {
 public:
  explicit OpenAiStreamReader(std::string provider_id) : provider_id_(std::move(provider_id)) {}

  void feed(std::string_view bytes, std::vector<std::string>& pieces) override {
    if (stopped()) return;
    lines_.feed(bytes, [&](std::string_view line) { return read_line(line, pieces); });
    // Checked only while not stopped: after a stop the splitter may hold many unread lines, and a
    // failure set here would replace the real outcome.
    if (!stopped() && lines_.overlong()) fail(std::string(kOverlongEvent));
  }

 private:
  bool read_line(std::string_view line, std::vector<std::string>& pieces) {
    if (!line.starts_with("data:")) return true;
    // Only the five characters of "data:" are cut, as the trimming below removes the optional
    // space after them.
    const std::string_view bytes = line.substr(5);
    ChunkFields fields;
    // A chunk that scans as JSON is valid UTF-8, so its bytes read in place give what their lossy
    // text would: the common case skips the separate UTF-8 pass (when only ASCII was trimmed).
    std::string_view payload = net::trim_unicode_whitespace(bytes);
    if (only_ascii_around(bytes, payload) && chunks_.scan(payload, fields) == ChunkScan::kFields)
      return take(payload, fields, pieces);
    // Declared here because payload may point into it and is used until the end of the method.
    std::string storage;
    payload = net::trim_unicode_whitespace(net::utf8_text(bytes, storage));
    // "[DONE]" is not valid JSON, so the scan above cannot accept it and the marker always reaches
    // this test.
    if (payload == "[DONE]") {
      stop();
      return false;
    }
    ChunkScan scan = chunks_.scan(payload, fields);
    // A line that is not JSON is skipped and the stream goes on; one nested too deep for the
    // scanner is parsed whole instead.
    if (scan == ChunkScan::kNotJson || (scan == ChunkScan::kTooDeep && !parse_chat_chunk(payload, fields))) return true;
    return take(payload, fields, pieces);
  }

  bool take(std::string_view payload, ChunkFields& fields, std::vector<std::string>& pieces) {
    // An error wins over any content in the same chunk, and the whole payload becomes the error
    // text.
    if (fields.has_error) {
      fail(provider_id_ + " Error: " + std::string(payload));
      return false;
    }
    // Tests presence and not length, so an empty content string still becomes a piece.
    if (fields.content) pieces.push_back(std::move(*fields.content));
    return true;
  }

  // `inner` (a part of `outer`) has only ASCII bytes of `outer` around it.
  static bool only_ascii_around(std::string_view outer, std::string_view inner) {
    // Works only because inner is a view into outer's bytes. With 10 outer bytes and 7 inner ones
    // starting at offset 1, the parts checked are byte 0 and bytes 8 to 9.
    const std::size_t front = static_cast<std::size_t>(inner.data() - outer.data());
    auto ascii = [](std::string_view part) {
      // Without the cast, a signed char holding a byte from 0x80 up would be negative and pass as
      // ASCII.
      return std::all_of(part.begin(), part.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    };
    return ascii(outer.substr(0, front)) && ascii(outer.substr(front + inner.size()));
  }

  std::string provider_id_;
  LineSplitter lines_;
  ChatChunkScanner chunks_;
};

// "data: " lines of the messages stream; text comes in content_block_delta events.
class AnthropicStreamReader : public StreamReader {
 public:
  void feed(std::string_view bytes, std::vector<std::string>& pieces) override {
    if (stopped()) return;
    lines_.feed(bytes, [&](std::string_view line) { return read_line(line, pieces); });
    if (!stopped() && lines_.overlong()) fail(std::string(kOverlongEvent));
  }

  // The last line counts even without its line feed.
  void finish(std::vector<std::string>& pieces) override {
    if (stopped()) return;
    std::string rest(lines_.rest());
    // The splitter strips "\r" only from lines that a line feed ended, so the unfinished rest gets
    // the same treatment here.
    std::string_view line = rest;
    while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    read_line(line, pieces);
  }

 private:
  bool read_line(std::string_view line, std::vector<std::string>& pieces) {
    // The space is part of this prefix, so "data:{}" is skipped. Repeated prefixes are all
    // removed: "data: data: {}" leaves "{}".
    constexpr std::string_view kPrefix = "data: ";
    if (!line.starts_with(kPrefix)) return true;
    while (line.starts_with(kPrefix)) line.remove_prefix(kPrefix.size());
    std::string storage;
    std::string_view payload = net::trim_unicode_whitespace(net::utf8_text(line, storage));
    // The false turns exceptions off; bad JSON gives a discarded value, and its line is skipped.
    json event = json::parse(payload, nullptr, false);
    if (event.is_discarded()) return true;
    const json& type = member(event, "type");
    if (type == "error") {
      fail("Claude Error: " + std::string(payload));
      return false;
    }
    if (type == "content_block_delta") {
      if (const std::string* piece = text_at(event, {"delta", "text"})) pieces.push_back(*piece);
    }
    return true;
  }

  LineSplitter lines_;
};

// One answer per element of the streamed array; the first candidate's first part holds the text.
class GeminiStreamReader : public StreamReader {
 public:
  void feed(std::string_view bytes, std::vector<std::string>& pieces) override {
    if (stopped()) return;
    scanner_.feed(bytes, [&](std::string_view element) {
      // The scanner's callback cannot halt it, so elements that follow an error within the same
      // bytes are passed over here.
      if (!stopped()) read_element(element, pieces);
    });
    if (!stopped() && scanner_.overlong()) fail(std::string(kOverlongEvent));
  }

 private:
  void read_element(std::string_view element, std::vector<std::string>& pieces) {
    json answer = json::parse(element, nullptr, false);
    if (answer.is_discarded()) return;
    if (has_error(answer)) {
      fail("Gemini Error: " + std::string(element));
      return;
    }
    if (const std::string* piece = text_at(answer, {"candidates", 0, "content", "parts", 0, "text"}))
      pieces.push_back(*piece);
  }

  JsonArrayScanner scanner_;
};

}  // namespace

bool parse_chat_chunk(std::string_view payload, ChunkFields& fields) {
  json chunk = json::parse(payload, nullptr, false);
  if (chunk.is_discarded()) return false;
  // Both fields are overwritten, so nothing left by an earlier scan of the chunk survives.
  fields.has_error = has_error(chunk);
  const std::string* content = text_at(chunk, {"choices", 0, "delta", "content"});
  fields.content = content ? std::optional<std::string>(*content) : std::nullopt;
  return true;
}

// Moves the scan on by one character. For [1,{"a":2}] the comma completes the element 1, then "{"
// opens the next at depth 1 and "}" brings the depth back to 0, which completes it.
bool JsonArrayScanner::step(char c) {
  // Cleared on the next call and not on completion, because feed hands out a view of element_
  // right after this returns.
  if (completed_) {
    element_.clear();
    completed_ = false;
  }
  auto begin_element = [&] {
    where_ = Where::kInElement;
    element_.assign(1, c);
    depth_ = (c == '{' || c == '[') ? 1 : 0;
    in_string_ = c == '"';
    escaped_ = false;
  };
  auto end_element = [&](bool drop_last) {
    // A number or literal shows its end only by the character after it, which has already been
    // appended: "12," must give "12".
    if (drop_last) element_.pop_back();
    where_ = bare_ ? Where::kAfterArray : Where::kBetween;
    completed_ = true;
    return true;
  };
  switch (where_) {
    case Where::kBeforeArray:
      if (is_json_space(c)) return false;
      if (c == '[') {
        where_ = Where::kBetween;
        return false;
      }
      // A body that opens with anything but "[", such as a lone error object, is read as one
      // element, and what follows it is ignored.
      bare_ = true;
      begin_element();
      return false;
    case Where::kBetween:
      if (is_json_space(c) || c == ',') return false;
      if (c == ']') {
        where_ = Where::kAfterArray;
        return false;
      }
      begin_element();
      return false;
    case Where::kAfterArray:
      return false;
    case Where::kInElement:
      break;
  }
  element_ += c;
  if (in_string_) {
    // Only the character right after a backslash is exempt, enough to keep an escaped quote from
    // ending the string.
    if (escaped_) {
      escaped_ = false;
    } else if (c == '\\') {
      escaped_ = true;
    } else if (c == '"') {
      in_string_ = false;
      if (depth_ == 0) return end_element(false);  // a string element
    }
    return false;
  }
  if (c == '"') {
    in_string_ = true;
  } else if (c == '{' || c == '[') {
    // Braces and brackets share one counter and are not matched by kind; the JSON parse of the
    // finished element judges that.
    ++depth_;
  } else if (c == '}' || c == ']') {
    if (depth_ == 0) {  // a number or literal closed by the array's end
      end_element(true);
      // Set again because end_element has just chosen the state between elements, while this "]"
      // closed the array too, as in [1].
      where_ = Where::kAfterArray;
      return true;
    }
    if (--depth_ == 0) return end_element(false);
  } else if (depth_ == 0 && (c == ',' || is_json_space(c))) {
    return end_element(true);
  }
  return false;
}

std::unique_ptr<StreamReader> make_openai_stream_reader(std::string provider_id) {
  return std::make_unique<OpenAiStreamReader>(std::move(provider_id));
}

std::unique_ptr<StreamReader> make_anthropic_stream_reader() { return std::make_unique<AnthropicStreamReader>(); }

std::unique_ptr<StreamReader> make_gemini_stream_reader() { return std::make_unique<GeminiStreamReader>(); }

}  // namespace zirvanta::conversation
