#include "platform/page_queue.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "platform/gobject_ptr.hpp"
#include "platform/json_string.hpp"
#include "platform/protocol.hpp"

namespace zirvanta::platform {

PendingReply::PendingReply(WebKitScriptMessageReply* reply, JSCContext* context)
    : reply_(webkit_script_message_reply_ref(reply)), context_(JSC_CONTEXT(g_object_ref(context))) {}

PendingReply::PendingReply(PendingReply&& other) noexcept : reply_(other.reply_), context_(other.context_) {
  other.reply_ = nullptr;
  other.context_ = nullptr;
}

PendingReply::~PendingReply() {
  if (reply_) webkit_script_message_reply_unref(reply_);
  if (context_) g_object_unref(context_);
}

void PendingReply::send(bool ok, const std::string& text) {
  if (!reply_) return;
  // The page gets UTF-8 text or nothing at all: an answer echoing bad bytes must still arrive.
  GCharPtr valid(g_utf8_make_valid(text.data(), static_cast<gssize>(text.size())));
  if (ok) {
    JSCValue* value = jsc_value_new_string(context_, valid.get());
    webkit_script_message_reply_return_value(reply_, value);
    g_object_unref(value);
  } else {
    webkit_script_message_reply_return_error_message(reply_, valid.get());
  }
}

void PendingReply::send_bytes_token(const std::string& token) {
  if (!reply_) return;
  GObjectPtr<JSCValue> answer(jsc_value_new_object(context_, nullptr, nullptr));
  GObjectPtr<JSCValue> value(jsc_value_new_string(context_, token.c_str()));
  jsc_value_object_set_property(answer.get(), "bytes", value.get());
  webkit_script_message_reply_return_value(reply_, answer.get());
}

namespace {

/// The page's side of one batch of events, called with the batch's JSON text as `batch`. The
/// text travels as a value, not inside a script: WebKit then neither parses nor keeps a script
/// of its size, which on a fast stream cost the page three times its own work on the events.
const std::string& deliver_body() {
  static const std::string body = [] {
    const std::string bridge = "window." + std::string(protocol::kBridgeGlobal);
    return "if (" + bridge + ") " + bridge + "." + std::string(protocol::kDeliverFunction) + "(JSON.parse(batch));";
  }();
  return body;
}

/// Batches sent to the page and not yet finished there, at the most. Two: while the page works
/// on one, the next is already on its way, so the page never waits for the round trip between
/// batches (on a loaded machine, each of its hops waits for a CPU); what comes meanwhile leaves
/// together, so a fast stream still goes in a few full batches (each call costs the main thread
/// about 0.1 ms in WebKit, whatever its size), and a page that keeps up gets each event at once.
constexpr int kBatchesInPage = 2;

/// Event bytes of one batch, about: the page starts on a fast stream while it is still being
/// read, the last batch is short, and WebKit reuses its memory from batch to batch (on megabyte
/// batches the web process spent over a third of its time giving memory back to the system and
/// faulting it in again).
constexpr std::size_t kBatchBytes = 128 << 10;

/// UTF-8 without NUL bytes, the check of a batch: most are ASCII, which is checked eight bytes
/// at a time.
bool is_utf8(const char* text, std::size_t size) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL, kHigh = 0x8080808080808080ULL;
  const char* at = text;
  const char* const end = text + size;
  for (std::uint64_t word; end - at >= 8; at += 8) {
    std::memcpy(&word, at, sizeof word);
    if ((word | ((word - kOnes) & ~word)) & kHigh) break;  // a byte of 0x80 or more, or a NUL
  }
  // What precedes `at` is whole ASCII characters; GLib refuses NUL within a given length.
  return g_utf8_validate(at, end - at, nullptr);
}

/// The batch's JSON text as the page's `batch` argument. The text is the events' JSON, which is
/// UTF-8 without NUL bytes; should a payload not be UTF-8, its bad bytes are replaced rather than
/// the batch lost. The string is handed to GLib as checked, so it is not checked a second time.
/// WebKit only borrows the arguments of a call, so they are held here and freed after it.
GVariantPtr batch_argument(const std::vector<std::string_view>& entries, std::size_t bytes) {
  char* text = static_cast<char*>(g_malloc(bytes + 3));
  char* at = text;
  *at++ = '[';
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (i > 0) *at++ = ',';
    at = std::copy(entries[i].begin(), entries[i].end(), at);
  }
  *at++ = ']';
  *at = '\0';
  std::size_t size = at - text;
  if (!is_utf8(text, size)) {
    char* valid = g_utf8_make_valid(text, size);
    g_free(text);
    text = valid;
    size = std::strlen(text);
  }
  GVariantDict arguments;
  g_variant_dict_init(&arguments, nullptr);
  g_variant_dict_insert_value(&arguments, "batch", g_variant_new_from_data(G_VARIANT_TYPE_STRING, text, size + 1, true, g_free, text));
  return GVariantPtr(g_variant_ref_sink(g_variant_dict_end(&arguments)));
}

}  // namespace

void PageQueue::close() {
  std::lock_guard lock(mutex_);
  closed_ = true;
  view_ = nullptr;
}

void PageQueue::push_reply(PendingReply reply, bool ok, std::string text) {
  std::vector<Item> items;
  items.push_back(Item{true, std::make_unique<PendingReply>(std::move(reply)), ok, std::move(text)});
  push(std::move(items));
}

void PageQueue::push_bytes_reply(PendingReply reply, std::string bytes) {
  // The memory file is written here, on the command's own thread, so the main thread never
  // copies tens of megabytes.
  std::optional<UniqueFd> file;
  if (offer_bytes_to_extension_ && !bytes.empty()) {
    if (Result<UniqueFd> made = sealed_memory_file(bytes)) file = std::move(*made);
  }
  std::vector<Item> items;
  items.push_back(Item{true, std::make_unique<PendingReply>(std::move(reply)), true, std::move(bytes), true, std::move(file)});
  push(std::move(items));
}

void PageQueue::emit(const std::string& event, const std::string& payload_json) {
  push_events(event, std::nullopt, false, payload_json.size(), [&](std::string& entry) { entry += payload_json; });
}

void PageQueue::emit_each(const std::string& event, const std::vector<std::string>& payloads_json,
                          const std::optional<std::string>& stream_id) {
  push_run(event, payloads_json, stream_id, 0, [](std::string& entry, const std::string& payload) { entry += payload; });
}

void PageQueue::emit_each_string(const std::string& event, const std::vector<std::string>& texts,
                                 const std::optional<std::string>& stream_id) {
  push_run(event, texts, stream_id, 2, [](std::string& entry, const std::string& text) { append_json_string(entry, text); });
}

template <class AppendOne>
void PageQueue::push_run(const std::string& event, const std::vector<std::string>& values,
                         const std::optional<std::string>& stream_id, std::size_t extra_bytes, AppendOne append_one) {
  if (values.empty()) return;
  std::size_t bytes = 0;
  for (const std::string& value : values) bytes += value.size() + extra_bytes + 1;
  push_events(event, stream_id, true, bytes, [&](std::string& entry) {
    for (std::size_t i = 0; i < values.size(); ++i) {
      if (i > 0) entry += ',';
      append_one(entry, values[i]);
    }
  });
}

template <class WritePayloads>
void PageQueue::push_events(const std::string& event, const std::optional<std::string>& stream_id, bool as_run,
                            std::size_t payload_bytes, WritePayloads&& write_payloads) {
  std::vector<Listener> targets;
  {
    std::lock_guard lock(listeners_mutex_);
    auto found = listeners_.find(event);
    if (found == listeners_.end()) return;
    targets = found->second;
  }
  std::string head = "{\"event\":";
  append_json_string(head, event);
  if (stream_id) {
    head += ",\"streamId\":";
    append_json_string(head, *stream_id);
  }
  head += ",\"id\":";

  // One event is [handler,{event,id,payload}]. A run of events is one entry per listener,
  // [handler,{event,id},[payload,...]], with its envelope written once: the bridge hands each
  // payload on as an event of its own, in order. The payloads are written once, for the first
  // listener; the others' entries copy them.
  std::vector<Item> items;
  items.reserve(targets.size());
  std::size_t payloads_start = 0, payloads_size = 0;  // where the first entry holds them
  for (const Listener& listener : targets) {
    std::string entry;
    entry.reserve(head.size() + payload_bytes + 32);
    entry += '[';
    entry += std::to_string(listener.handler_id);
    entry += ',';
    entry += head;
    entry += std::to_string(listener.id);
    entry += as_run ? "},[" : ",\"payload\":";
    if (items.empty()) {
      payloads_start = entry.size();
      write_payloads(entry);
      payloads_size = entry.size() - payloads_start;
    } else {
      entry.append(items.front().text, payloads_start, payloads_size);
    }
    entry += as_run ? "]]" : "}]";
    items.push_back(Item{false, nullptr, true, std::move(entry)});
  }
  push(std::move(items));
}

unsigned PageQueue::listen(const std::string& event, unsigned handler_id) {
  std::lock_guard lock(listeners_mutex_);
  unsigned id = next_listener_id_++;
  listeners_[event].push_back({id, handler_id});
  return id;
}

void PageQueue::forget_listeners() {
  std::lock_guard lock(listeners_mutex_);
  listeners_.clear();
}

void PageQueue::unlisten(const std::string& event, unsigned listener_id) {
  std::lock_guard lock(listeners_mutex_);
  auto found = listeners_.find(event);
  if (found == listeners_.end()) return;
  std::erase_if(found->second, [&](const Listener& listener) { return listener.id == listener_id; });
  if (found->second.empty()) listeners_.erase(found);
}

void PageQueue::push(std::vector<Item> items) {
  if (items.empty()) return;
  // Pushed on the main thread while the loop runs (a refusal, a service's answer), the items
  // leave at once unless others wait before them: a trip through the loop cost each such call
  // a wake-up of its own.
  const bool on_main = g_main_context_is_owner(g_main_context_default());
  bool schedule = false;
  {
    std::lock_guard lock(mutex_);
    for (Item& item : items) items_.push_back(std::move(item));
    if (!drain_scheduled_) drain_scheduled_ = schedule = true;
  }
  if (schedule && on_main) {
    drain();  // with a batch still in the page, what is left waits for its end, as from the loop
    return;
  }
  if (schedule) {
    // g_idle_add_full hands over to the main loop even before it runs, unlike g_main_context_invoke;
    // the high priority sends answers ahead of other main-loop work.
    auto keep = std::make_unique<std::shared_ptr<PageQueue>>(shared_from_this());  // freed by the notify
    g_idle_add_full(G_PRIORITY_HIGH, &PageQueue::drain_on_main, keep.release(),
                    [](gpointer data) { delete static_cast<std::shared_ptr<PageQueue>*>(data); });
  }
}

void PageQueue::on_batch_done(GObject* view, GAsyncResult* result, gpointer self) {
  std::unique_ptr<std::shared_ptr<PageQueue>> queue(static_cast<std::shared_ptr<PageQueue>*>(self));
  // The page's errors are its own (the bridge catches its listeners'); a failed call
  // still ends the batch.
  if (JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, nullptr))
    g_object_unref(value);
  PageQueue& self_queue = **queue;
  if (--self_queue.batches_in_page_ >= kBatchesInPage) return;
  bool pending;
  {
    std::lock_guard lock(self_queue.mutex_);
    pending = self_queue.drain_scheduled_;
  }
  if (pending) self_queue.drain();
}

gboolean PageQueue::drain_on_main(gpointer self) {
  (*static_cast<std::shared_ptr<PageQueue>*>(self))->drain();
  return G_SOURCE_REMOVE;
}

void PageQueue::drain() {
  // While the page holds kBatchesInPage batches, what comes meanwhile waits and leaves when one
  // ends: a fast stream gets few calls instead of many small ones.
  while (batches_in_page_ < kBatchesInPage) {  // otherwise drain_scheduled_ stays set: on_batch_done drains
    std::vector<Item> batch;
    WebKitWebView* view;
    bool more;
    {
      std::lock_guard lock(mutex_);
      view = closed_ ? nullptr : view_;
      const auto end = items_.begin() + static_cast<std::ptrdiff_t>(view ? first_batch_length(items_, kBatchBytes) : items_.size());
      batch.assign(std::make_move_iterator(items_.begin()), std::make_move_iterator(end));
      items_.erase(items_.begin(), end);
      more = drain_scheduled_ = !items_.empty();
    }
    if (!view) return;  // replies and events of a closed view are only released
    send_batch(view, batch);
    if (!more) return;
  }
}

void PageQueue::send_batch(WebKitWebView* view, std::vector<Item>& batch) {
  std::vector<std::string_view> events;
  std::size_t bytes = 0;
  auto flush_events = [&] {
    if (events.empty()) return;
    ++batches_in_page_;
    auto keep = std::make_unique<std::shared_ptr<PageQueue>>(shared_from_this());  // freed by on_batch_done
    GVariantPtr arguments = batch_argument(events, bytes);
    webkit_web_view_call_async_javascript_function(view, deliver_body().c_str(), -1, arguments.get(), nullptr, nullptr,
                                                   nullptr, &PageQueue::on_batch_done, keep.release());
    events.clear();
    bytes = 0;
  };
  for (Item& item : batch) {
    if (item.is_reply) {
      flush_events();
      if (item.is_bytes) {
        hand_over_bytes(view, std::move(item));
      } else {
        item.reply->send(item.ok, item.text);
      }
    } else {
      events.push_back(item.text);
      bytes += item.text.size() + 1;
    }
  }
  flush_events();
}

void PageQueue::hand_over_bytes(WebKitWebView* view, Item item) {
  // The bytes wait under the token for the page's fetch, also while the extension is offered
  // their memory file: it may not take them.
  std::unique_ptr<PendingReply>& reply = item.reply;
  Result<std::string> token = reply_bytes_->hold(std::move(item.text), ReplyBytes::Clock::now());
  if (!token) {
    reply->send(false, token.error());
    return;
  }
  // Bytes the page never fetches are released once their time has passed.
  auto keep = std::make_unique<std::shared_ptr<ReplyBytes>>(reply_bytes_);  // freed by the notify
  g_timeout_add_seconds_full(
      G_PRIORITY_DEFAULT, static_cast<guint>(ReplyBytes::kLifetime.count() + 1),
      +[](gpointer held) -> gboolean {
        (*static_cast<std::shared_ptr<ReplyBytes>*>(held))->expire(ReplyBytes::Clock::now());
        return G_SOURCE_REMOVE;
      },
      keep.release(), [](gpointer held) { delete static_cast<std::shared_ptr<ReplyBytes>*>(held); });
  if (!item.bytes_file) {
    reply->send_bytes_token(*token);
    return;
  }
  // The page is told the token once the extension has answered, so its bridge finds the buffer
  // already there; bytes it took need not wait any longer.
  std::shared_ptr<PendingReply> waiting(std::move(reply));
  offer_bytes_to_page(view, *token, std::move(*item.bytes_file),
                      [replies = std::weak_ptr<ReplyBytes>(reply_bytes_), token = *token, waiting](bool delivered) {
                        if (auto held = replies.lock(); held && delivered) held->take(token, ReplyBytes::Clock::now());
                        waiting->send_bytes_token(token);
                      });
}

namespace {

class PageReplyChannel : public ReplyChannel {
 public:
  PageReplyChannel(std::shared_ptr<PageQueue> queue, PendingReply reply)
      : queue_(std::move(queue)), reply_(std::move(reply)) {}
  void send(bool ok, std::string text) override { queue_->push_reply(std::move(reply_), ok, std::move(text)); }
  void send_bytes(std::string bytes) override { queue_->push_bytes_reply(std::move(reply_), std::move(bytes)); }

 private:
  std::shared_ptr<PageQueue> queue_;
  PendingReply reply_;
};

}  // namespace

std::unique_ptr<ReplyChannel> make_page_reply_channel(std::shared_ptr<PageQueue> queue, PendingReply reply) {
  return std::make_unique<PageReplyChannel>(std::move(queue), std::move(reply));
}

}  // namespace zirvanta::platform
