#pragma once
// One ordered queue per web view for everything native code sends to the page: replies and
// events leave in the order they were pushed, drained on the main thread in batches (one call of
// the page's bridge per run of events).
#include <atomic>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <webkit2/webkit2.h>

#include "platform/ipc.hpp"
#include "platform/page_bytes.hpp"
#include "platform/reply_bytes.hpp"

namespace zirvanta::platform {

/// How many of `items` (the queue's, in order) leave in its next batch: whole items, until the
/// events among them hold `limit` bytes; an event longer than that leaves alone.
template <class Items>
std::size_t first_batch_length(const Items& items, std::size_t limit) {
  std::size_t count = 0;
  for (std::size_t bytes = 0; count < items.size() && bytes < limit; ++count)
    if (!items[count].is_reply) bytes += items[count].text.size();
  return count;
}

/// A pending reply of the web view: only touched (and released) on the main thread.
class PendingReply {
 public:
  PendingReply(WebKitScriptMessageReply* reply, JSCContext* context);
  PendingReply(PendingReply&& other) noexcept;
  PendingReply& operator=(PendingReply&&) = delete;
  PendingReply(const PendingReply&) = delete;
  ~PendingReply();
  void send(bool ok, const std::string& text);
  /// The answer whose bytes wait under `token`: an object, so the bridge never takes it for JSON text.
  void send_bytes_token(const std::string& token);

 private:
  WebKitScriptMessageReply* reply_;
  JSCContext* context_;
};

class PageQueue : public EventSink, public std::enable_shared_from_this<PageQueue> {
 public:
  explicit PageQueue(WebKitWebView* view, std::shared_ptr<ReplyBytes> reply_bytes = std::make_shared<ReplyBytes>())
      : view_(view), reply_bytes_(std::move(reply_bytes)) {}

  /// Main thread: the view is going away; later items are only released.
  void close();
  /// The web process has the extension that takes answers of bytes as one buffer (set before
  /// the first call).
  void offer_bytes_to_extension(bool offer) { offer_bytes_to_extension_ = offer; }

  void push_reply(PendingReply reply, bool ok, std::string text);
  /// A reply of raw bytes: held for the page (main thread) when its turn comes, the page told the token.
  void push_bytes_reply(PendingReply reply, std::string bytes);
  void emit(const std::string& event, const std::string& payload_json) override;
  void emit_each(const std::string& event, const std::vector<std::string>& payloads_json,
                 const std::optional<std::string>& stream_id) override;
  /// The texts are written as JSON straight into the page's batch entry.
  void emit_each_string(const std::string& event, const std::vector<std::string>& texts,
                        const std::optional<std::string>& stream_id) override;

  unsigned listen(const std::string& event, unsigned handler_id);
  void unlisten(const std::string& event, unsigned listener_id);
  /// A new document has replaced the page: its callbacks are new, the old listeners are gone.
  void forget_listeners();

 private:
  struct Item {
    bool is_reply;
    std::unique_ptr<PendingReply> reply;
    bool ok = false;
    std::string text;  // reply text or bytes, or an entry of the page's batch (see push_events) as JSON
    bool is_bytes = false;
    std::optional<UniqueFd> bytes_file{};  // the bytes again, as the memory file offered to the extension
  };

  void push(std::vector<Item> items);  // in order, under one lock
  /// A run of events, each of `values` appended by `append_one` (which writes about
  /// `extra_bytes` more than the value).
  template <class AppendOne>
  void push_run(const std::string& event, const std::vector<std::string>& values,
                const std::optional<std::string>& stream_id, std::size_t extra_bytes, AppendOne append_one);
  /// Events of `event` whose payloads `write_payloads` appends to an entry, with commas
  /// between them (about `payload_bytes` of them). `as_run`: the payloads share one envelope on
  /// the page (there is one payload otherwise).
  template <class WritePayloads>
  void push_events(const std::string& event, const std::optional<std::string>& stream_id, bool as_run,
                   std::size_t payload_bytes, WritePayloads&& write_payloads);
  void drain();
  void send_batch(WebKitWebView* view, std::vector<Item>& batch);
  void hand_over_bytes(WebKitWebView* view, Item item);
  static gboolean drain_on_main(gpointer self);
  static void on_batch_done(GObject* view, GAsyncResult* result, gpointer self);

  WebKitWebView* view_;
  std::shared_ptr<ReplyBytes> reply_bytes_;  // main thread only
  std::mutex mutex_;
  std::deque<Item> items_;  // a batch leaves from the front
  bool drain_scheduled_ = false;
  int batches_in_page_ = 0;  // main thread: batches the page has not finished yet
  bool closed_ = false;
  std::atomic<bool> offer_bytes_to_extension_ = false;

  struct Listener {
    unsigned id;
    unsigned handler_id;
  };
  std::mutex listeners_mutex_;
  std::map<std::string, std::vector<Listener>> listeners_;
  unsigned next_listener_id_ = 1;
};

/// The reply channel of a call made by the web view of `queue`.
std::unique_ptr<ReplyChannel> make_page_reply_channel(std::shared_ptr<PageQueue> queue, PendingReply reply);

}  // namespace zirvanta::platform
