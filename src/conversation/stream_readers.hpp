#pragma once
// Readers of the providers' streamed answers. Each takes the body in whatever pieces the network
// delivers and yields the same text pieces and the same outcome for every split of the same body.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zirvanta::conversation {

/// The longest stream event (a line, an array element) a reader holds: a provider that sends
/// more without ending it has its answer stopped instead of filling memory.
inline constexpr std::size_t kMaxStreamEventBytes = std::size_t{16} << 20;
/// The failure text of a stream whose event grew past that limit.
inline constexpr std::string_view kOverlongEvent = "The provider's stream sent an event longer than 16 MiB; the answer was stopped.";

/// Cuts a byte stream into lines at "\n", whatever the chunking. Lines come out without their
/// "\n" and without the "\r"s before it. Only an unfinished line is held (and the lines left
/// unread after a stop); the lines a feed completes are read where they stand in it.
/// An unfinished line longer than kMaxStreamEventBytes is dropped and marks the splitter overlong.
class LineSplitter {
 public:
  /// Reads `bytes`; calls `on_line(std::string_view)` for every line they complete, in order,
  /// until it returns false (the lines after that stay unread).
  template <typename OnLine>
  void feed(std::string_view bytes, OnLine&& on_line) {
    if (!buffer_.empty()) {
      // The held line ends at the first "\n" of these bytes, if any.
      const std::size_t end = bytes.find('\n');
      const std::size_t taken = end == std::string_view::npos ? bytes.size() : end + 1;
      buffer_.append(bytes.substr(0, taken));
      bytes.remove_prefix(taken);
      if ((end != std::string_view::npos || holds_lines_) && !read_lines(std::string_view(buffer_), on_line)) {
        buffer_.append(bytes);
        bytes = {};
      }
    }
    if (!bytes.empty()) read_lines(bytes, on_line);
    if (buffer_.size() > kMaxStreamEventBytes) {
      overlong_ = true;
      buffer_.clear();
    }
  }
  /// An unfinished line grew past the limit.
  bool overlong() const { return overlong_; }
  /// The unterminated rest of the stream.
  std::string_view rest() const { return buffer_; }

 private:
  /// Reads the lines of `text` (which may be buffer_ itself); what follows the last line read is
  /// held. False when `on_line` stopped.
  template <typename OnLine>
  bool read_lines(std::string_view text, OnLine& on_line) {
    std::size_t start = 0;
    bool go_on = true;
    while (go_on) {
      const std::size_t end = text.find('\n', start);
      if (end == std::string_view::npos) break;
      std::string_view line = text.substr(start, end - start);
      start = end + 1;
      while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      go_on = on_line(line);
    }
    if (text.data() == buffer_.data()) {
      buffer_.erase(0, start);
    } else {
      buffer_.append(text.substr(start));
    }
    holds_lines_ = !go_on;
    return go_on;
  }

  std::string buffer_;        // the unfinished line (and, after a stop, the lines left unread)
  bool holds_lines_ = false;  // buffer_ may hold whole lines: the ones left unread by a stop
  bool overlong_ = false;
};

/// Cuts a JSON array arriving in pieces into its top-level elements, each whole as its bytes
/// (tracking depth, strings and escapes). What follows the array's "]" is ignored. A body that
/// is not an array gives its one top-level value as an element. An element longer than
/// kMaxStreamEventBytes ends the scan and marks the scanner overlong.
class JsonArrayScanner {
 public:
  template <typename OnElement>
  void feed(std::string_view bytes, OnElement&& on_element) {
    for (char c : bytes) {
      if (overlong_) return;
      if (step(c)) on_element(std::string_view(element_));
      if (element_.size() > kMaxStreamEventBytes) {
        overlong_ = true;
        element_.clear();
      }
    }
  }
  bool overlong() const { return overlong_; }

 private:
  bool step(char c);  // true when `element_` has just been completed
  enum class Where { kBeforeArray, kBetween, kInElement, kAfterArray };
  Where where_ = Where::kBeforeArray;
  bool bare_ = false;  // the value is the body itself, not inside an array
  std::string element_;
  bool completed_ = false;
  int depth_ = 0;
  bool in_string_ = false;
  bool escaped_ = false;
  bool overlong_ = false;
};

/// One stream's reader: bytes in, text pieces out.
class StreamReader {
 public:
  virtual ~StreamReader() = default;
  /// Reads the next bytes of the body, appending every text piece they finish to `pieces`.
  virtual void feed(std::string_view bytes, std::vector<std::string>& pieces) = 0;
  /// The body has ended: what the reader still holds is read.
  virtual void finish(std::vector<std::string>&) {}
  /// The stream has ended early: an end marker or an error. Later bytes are ignored.
  bool stopped() const { return stopped_; }
  /// The provider's error text, when the stream carried an error.
  const std::optional<std::string>& failure() const { return failure_; }

 protected:
  void stop() { stopped_ = true; }
  void fail(std::string text) {
    failure_ = std::move(text);
    stopped_ = true;
  }

 private:
  bool stopped_ = false;
  std::optional<std::string> failure_;
};

struct ChunkFields;
/// What a chat-completions chunk holds, read by parsing it whole; false when it is not JSON.
bool parse_chat_chunk(std::string_view payload, ChunkFields& fields);

/// Server-sent events of the OpenAI chat-completions stream; `provider_id` opens its error texts.
std::unique_ptr<StreamReader> make_openai_stream_reader(std::string provider_id);
/// Server-sent events of the Anthropic messages stream.
std::unique_ptr<StreamReader> make_anthropic_stream_reader();
/// Gemini's streamed JSON array of answers.
std::unique_ptr<StreamReader> make_gemini_stream_reader();

}  // namespace zirvanta::conversation
