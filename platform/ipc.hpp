#pragma once
// What a page call is once it has crossed the bridge, independent of the web view behind it.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace zirvanta::platform {

/// Where an answer goes: the web view's ordered queue in the app, a recorder in tests.
class ReplyChannel {
 public:
  virtual ~ReplyChannel() = default;
  /// `ok`: `text` is the JSON of the result; otherwise it is the error text.
  virtual void send(bool ok, std::string text) = 0;
  /// A result that is raw bytes: the page gets them as a Uint8Array, never as JSON text.
  virtual void send_bytes(std::string bytes) = 0;
};

/// Answers one call exactly once; an answer left unsent becomes an error when it is dropped.
class Responder {
 public:
  Responder() = default;
  explicit Responder(std::unique_ptr<ReplyChannel> channel) : channel_(std::move(channel)) {}
  Responder(Responder&&) noexcept = default;
  Responder& operator=(Responder&& other) noexcept;
  Responder(const Responder&) = delete;
  Responder& operator=(const Responder&) = delete;
  ~Responder();

  void resolve(std::string json_text) { send(true, std::move(json_text)); }
  void reject(std::string error_text) { send(false, std::move(error_text)); }
  void resolve_bytes(std::string bytes);
  bool answered() const { return channel_ == nullptr; }

 private:
  void send(bool ok, std::string text);
  std::unique_ptr<ReplyChannel> channel_;
};

/// Events from native code to the listeners of one web view.
class EventSink {
 public:
  virtual ~EventSink() = default;
  virtual void emit(const std::string& event, const std::string& payload_json) = 0;
  /// `event` once per payload, in order; `stream_id`, when given, rides beside the event name on
  /// each envelope, so a listener can keep the events of its own stream. Sinks without an
  /// envelope drop it.
  virtual void emit_each(const std::string& event, const std::vector<std::string>& payloads_json,
                         const std::optional<std::string>& stream_id) {
    (void)stream_id;
    for (const std::string& payload : payloads_json) emit(event, payload);
  }
  /// emit_each with each of `texts` as a JSON string.
  virtual void emit_each_string(const std::string& event, const std::vector<std::string>& texts,
                                const std::optional<std::string>& stream_id);
};

/// The body of a call: a JSON object of named arguments, or raw bytes (the file write).
struct Payload {
  bool is_bytes = false;
  nlohmann::json json = nlohmann::json::object();
  std::vector<std::uint8_t> bytes;
};

/// The error text of a call's bad argument, for commands and services alike.
inline std::string invalid_arg(const std::string& key, const std::string& command, const std::string& reason) {
  return "invalid args `" + key + "` for command `" + command + "`: " + reason;
}

struct CommandCall {
  std::string name;
  Payload payload;
  std::map<std::string, std::string> headers;
  std::string window_label;
  std::string origin;  // scheme://host[:port] of the calling frame
  bool top_frame = true;
  Responder reply;
  std::shared_ptr<EventSink> events;
};

/// The program's command dispatch: true when it took the call (moved from it, and will answer it);
/// false leaves the call untouched for the framework to refuse.
using InvokeHandler = std::function<bool(CommandCall&& call)>;

}  // namespace zirvanta::platform
