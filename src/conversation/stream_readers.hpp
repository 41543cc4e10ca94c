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
/// "\n" and without the "\r"s before it; the buffer is consumed by offset and compacted once a feed.
/// An unfinished line longer than kMaxStreamEventBytes is dropped and marks the splitter overlong.
class LineSplitter {
 public:
  /// Appends `bytes`; calls `on_line(std::string_view)` for every line they complete, in order,
  /// until it returns false (the lines after that stay unread).
  template <typename OnLine>
  void feed(std::string_view bytes, OnLine&& on_line) {
    buffer_.append(bytes);
    while (start_ < buffer_.size()) {
      std::size_t end = buffer_.find('\n', scanned_);
      if (end == std::string::npos) {
        scanned_ = buffer_.size();
        break;
      }
      std::string_view line(buffer_.data() + start_, end - start_);
      start_ = scanned_ = end + 1;
      while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      if (!on_line(line)) break;
    }
    compact();
    if (buffer_.size() > kMaxStreamEventBytes) {
      overlong_ = true;
      buffer_.clear();
      scanned_ = 0;
    }
  }
  /// An unfinished line grew past the limit.
  bool overlong() const { return overlong_; }
  /// The unterminated rest of the stream.
  std::string_view rest() const { return std::string_view(buffer_).substr(start_); }

 private:
  void compact() {
    buffer_.erase(0, start_);
    scanned_ -= start_;
    start_ = 0;
  }
  std::string buffer_;
  std::size_t start_ = 0;    // first byte of the unfinished line
  std::size_t scanned_ = 0;  // no "\n" before this offset after start_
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
