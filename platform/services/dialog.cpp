// Native dialogs for the page: message boxes, the folder/file picker and the save chooser. Every
// dialog answers from its response signal; none blocks the main loop. A path the save chooser
// returns becomes writable for the file-system service.
#include <gtk/gtk.h>

#include <memory>

#include "platform/gobject_ptr.hpp"
#include "platform/page_scripts.hpp"
#include "platform/command_args.hpp"
#include "platform/json_string.hpp"
#include "platform/services/dialog_options.hpp"
#include "platform/services/file_write.hpp"
#include "platform/services/native_dialogs.hpp"
#include "platform/service_host.hpp"
#include "platform/services/services.hpp"

namespace zirvanta::platform::services {

// The limit counts bytes, not characters. If a two-byte character starts at byte 3999, byte 4000
// is its second half, so the loop steps back to 3999 and the whole character is dropped. Reading
// `text[end]` is in bounds because the text is longer than the limit.
std::string shown_message_text(const std::string& text) {
  if (text.size() <= kMaxMessageBytes) return text;
  // Cut on a character boundary: a box of megabytes would keep the window busy for seconds.
  std::size_t end = kMaxMessageBytes;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end) + "…";
}

namespace {

// An absent kind and an unknown one both give the info box; an empty optional equals no text.
MessageKind message_kind(const std::optional<std::string>& kind) {
  if (kind == "warning") return MessageKind::warning;
  if (kind == "error") return MessageKind::error;
  return MessageKind::info;
}

void message(CommandCall call, ServiceHost& host) {
  const CommandArgs args("message", call.payload);
  auto text = args.text_or_missing("message");
  if (!text) {
    call.reply.reject(text.error());
    return;
  }
  const nlohmann::json& options = call.payload.json;  // an object here: the message text was found in it
  auto title = text_option(options, "title");
  auto kind = text_option(options, "kind");
  // Wrong types must be rejected here, while `call` still holds the reply; it is moved away just
  // below.
  if (!title) return call.reply.reject(args.error("title", title.error()));
  if (!kind) return call.reply.reject(args.error("kind", kind.error()));
  auto reply = std::make_shared<Responder>(std::move(call.reply));
  // The product name replaces a title that is absent or null; an empty title given by the page is
  // kept.
  show_message(host.window(), title->value_or(host.context().config.product_name), shown_message_text(*text),
               message_kind(*kind), [reply] { reply->resolve("null"); });
}

void choose(CommandCall call, ServiceHost& host, bool save, const std::shared_ptr<WritablePaths>& writable) {
  const CommandArgs args(save ? "save" : "open", call.payload);
  const nlohmann::json* options = args.given("options");
  // Missing options count as an empty object, so the defaults apply. Options of another type are
  // passed on, and `file_choice` refuses them.
  auto choice = file_choice(options ? *options : nlohmann::json::object(), save, downloads_folder());
  if (!choice) {
    call.reply.reject(args.error("options", choice.error()));
    return;
  }
  // Copied now, because `choice` is moved into the chooser before the answer arrives.
  const bool multiple = choice->multiple;
  auto reply = std::make_shared<Responder>(std::move(call.reply));
  choose_files(host.window(), std::move(*choice),
               [reply, save, multiple, writable](std::optional<std::vector<std::string>> paths) {
                 if (!paths) {
                   reply->resolve("null");
                   return;
                 }
                 // Recorded before the reply resolves, so that the page's write, which may follow
                 // at once, finds the path already writable.
                 if (save) writable->add(paths->front());
                 // With `multiple` the page gets a list even for one path, otherwise a bare text.
                 // A save is always a single path, since `file_choice` ignores `multiple` there.
                 reply->resolve(compact_json(multiple ? nlohmann::json(*paths) : nlohmann::json(paths->front())));
               });
}

}  // namespace

// The handler shares ownership of `writable`, and so does each open chooser's callback, so the set
// lives until the last of them is done.
Service dialog(std::shared_ptr<WritablePaths> writable) {
  return Service{"dialog",
                 {std::string(page_scripts::dialogs())},
                 [writable](const std::string& operation, CommandCall call, const CallScope&, ServiceHost& host) {
                   if (operation == "message") return message(std::move(call), host);
                   if (operation == "open") return choose(std::move(call), host, false, writable);
                   if (operation == "save") return choose(std::move(call), host, true, writable);
                   call.reply.reject(unsupported("dialog", operation));
                 }};
}

Service dialog() { return dialog(run_writable_paths()); }

}  // namespace zirvanta::platform::services
