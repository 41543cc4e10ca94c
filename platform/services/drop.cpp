// The drop service: the page reads the files the user dropped on the window, once, right after
// the drop (its drop event fires after the window has taken the files' addresses). The reads
// run off the main thread.
#include <glib.h>

#include "platform/gobject_ptr.hpp"
#include "platform/json_string.hpp"
#include "platform/services/dropped_files.hpp"
#include "platform/services/services.hpp"
#include "platform/tasks.hpp"

namespace zirvanta::platform::services {

namespace {

void read_files(CommandCall call, const std::shared_ptr<DroppedFiles>& dropped) {
  auto job = [paths = dropped->take(), reply = std::move(call.reply)]() mutable {
    nlohmann::json answer = nlohmann::json::array();
    for (const std::string& path : paths) {
      Result<DroppedFile> file = read_dropped_file(path);
      if (!file) return reply.reject(file.error());
      nlohmann::json entry = {{"name", file->name}, {"type", file->type}, {"size", file->size}, {"bytes", nullptr}};
      if (file->bytes) {
        GCharPtr encoded(g_base64_encode(file->bytes->data(), file->bytes->size()));
        entry["bytes"] = encoded.get();
      }
      answer.push_back(std::move(entry));
    }
    reply.resolve(compact_json(answer));
  };
  spawn_task(std::move(job));  // a task that cannot start drops its reply, which rejects
}

}  // namespace

Service drop(std::shared_ptr<DroppedFiles> dropped) {
  return Service{"drop", {}, [dropped](const std::string& operation, CommandCall call, const CallScope&, ServiceHost&) {
                   if (operation == "read_files") return read_files(std::move(call), dropped);
                   call.reply.reject(unsupported("drop", operation));
                 }};
}

}  // namespace zirvanta::platform::services
