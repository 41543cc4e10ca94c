// Native dialogs for the page: message boxes, the folder/file picker and the save chooser. Every
// dialog answers from its response signal; none blocks the main loop. A path the save chooser
// returns becomes writable for the file-system service.
#include <gtk/gtk.h>

#include <memory>

#include "platform/gobject_ptr.hpp"
#include "platform/page_scripts.hpp"
#include "platform/services/args.hpp"
#include "platform/services/dialog_options.hpp"
#include "platform/services/file_write.hpp"
#include "platform/services/native_dialogs.hpp"
#include "platform/services/services.hpp"

namespace zirvanta::platform::services {

namespace {

MessageKind message_kind(const std::optional<std::string>& kind) {
  if (kind == "warning") return MessageKind::warning;
  if (kind == "error") return MessageKind::error;
  return MessageKind::info;
}

void message(CommandCall call, ServiceHost& host) {
  auto text = text_arg(call, "message");
  if (!text) {
    call.reply.reject(invalid_arg("message", "message", "command message missing required key message"));
    return;
  }
  const std::string title = text_arg(call, "title").value_or(host.context().config.product_name);
  auto reply = std::make_shared<Responder>(std::move(call.reply));
  show_message(host.window(), title, *text, message_kind(text_arg(call, "kind")), [reply] { reply->resolve("null"); });
}

void choose(CommandCall call, ServiceHost& host, bool save, const std::shared_ptr<WritablePaths>& writable) {
  const nlohmann::json* options = member(call, "options");
  auto choice = file_choice(options ? *options : nlohmann::json::object(), save, downloads_folder());
  if (!choice) {
    call.reply.reject(invalid_arg("options", save ? "save" : "open", choice.error()));
    return;
  }
  const bool multiple = choice->multiple;
  auto reply = std::make_shared<Responder>(std::move(call.reply));
  choose_files(host.window(), std::move(*choice),
               [reply, save, multiple, writable](std::optional<std::vector<std::string>> paths) {
                 if (!paths) {
                   reply->resolve("null");
                   return;
                 }
                 if (save) writable->add(paths->front());
                 reply->resolve(json_text(multiple ? nlohmann::json(*paths) : nlohmann::json(paths->front())));
               });
}

}  // namespace

Service dialog(std::shared_ptr<WritablePaths> writable) {
  return Service{"dialog",
                 {std::string(page_scripts::dialogs())},
                 [writable](const std::string& operation, CommandCall call, ServiceHost& host) {
                   if (operation == "message") return message(std::move(call), host);
                   if (operation == "open") return choose(std::move(call), host, false, writable);
                   if (operation == "save") return choose(std::move(call), host, true, writable);
                   call.reply.reject(unsupported("dialog", operation));
                 }};
}

Service dialog() { return dialog(run_writable_paths()); }

}  // namespace zirvanta::platform::services
