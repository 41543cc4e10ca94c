// The file-system service. The page writes one kind of file: a text to a path the user chose in
// a save dialog of this run. Reads reach no path in this configuration (their scope allows none).
#include <glib.h>

#include "platform/gobject_ptr.hpp"
#include "platform/utf8.hpp"
#include "platform/page_json.hpp"
#include "platform/command_args.hpp"
#include "platform/json_string.hpp"
#include "platform/services/file_write.hpp"
#include "platform/services/services.hpp"
#include "platform/tasks.hpp"

namespace zirvanta::platform::services {

namespace {

std::string refused_path(const std::string& path) { return "Not allowed to access path " + echoed_argument(path); }

// Checks run from the call's shape to its permission: raw body, path header, options, scope, then
// the save-dialog registry. Each failed check rejects and returns, so the write task starts only
// when all have passed.
void write_text_file(CommandCall call, const CallScope& scope, const std::shared_ptr<WritablePaths>& writable) {
  const CommandArgs args("write_text_file", call.payload);
  if (!call.payload.is_bytes) {
    call.reply.reject(args.error("contents", "expected the file's text as the call's raw body"));
    return;
  }
  auto header = call.headers.find("path");
  // The result is null for a missing header, a broken escape or an encoded zero byte. An empty
  // path is refused along with these, so path.front() below has a character to read.
  GCharPtr decoded(header == call.headers.end() ? nullptr : g_uri_unescape_string(header->second.c_str(), nullptr));
  if (!decoded || !*decoded.get()) {
    call.reply.reject(args.error("path", "expected a percent-encoded path header"));
    return;
  }
  if (!g_utf8_validate(decoded.get(), -1, nullptr)) {
    call.reply.reject(args.error("path", "the path header is not UTF-8 once decoded"));
    return;
  }
  const std::string path = decoded.get();

  WriteOptions options;
  if (auto found = call.headers.find("options"); found != call.headers.end() && !found->second.empty()) {
    auto parsed = parse_page_json(found->second, "The write options");
    if (!parsed || (!parsed->is_object() && !parsed->is_null())) {
      call.reply.reject(args.error("options", "expected a JSON object of write options"));
      return;
    }
    for (auto [name, flag] : {std::pair{"append", &options.append}, std::pair{"create", &options.create}}) {
      auto value = bool_option(*parsed, name);
      if (!value) return call.reply.reject(args.error("options", value.error()));
      // The outer value separates a usable option from a malformed one, the inner one tells
      // whether it was given; a flag that was not given keeps its default.
      if (*value) *flag = **value;
    }
  }

  // A relative path would depend on the process's working folder, so it is refused before the
  // scope is asked.
  if (path.front() != '/' || !scope.allows("path", path, GlobKind::path)) {
    call.reply.reject(refused_path(path));
    return;
  }
  // The registry compares exact text: with /a/b registered, /a/./b is refused although it names
  // the same file.
  if (!writable->contains(path)) {
    call.reply.reject("Not allowed to write path " + echoed_argument(path) + ": it was not chosen in a save dialog");
    return;
  }
  // The job owns all it needs, by copy or by move, because this function may have returned before
  // it runs.
  auto job = [path, options, bytes = std::move(call.payload.bytes), reply = std::move(call.reply)]() mutable {
    answer_done(reply, write_file_atomically(path, bytes, options));
  };
  spawn_task(std::move(job));  // off the main thread; a task that cannot start drops its reply, which rejects
}

// Rejects on each path: a bad argument or a path outside the scope gets its own message, and a
// path the scope allows is still answered as unsupported.
void path_command(const std::string& operation, CommandCall call, const CallScope& scope) {
  auto path = CommandArgs(operation, call.payload).text_or_missing("path");
  if (!path) {
    call.reply.reject(path.error());
    return;
  }
  if (!scope.allows("path", *path, GlobKind::path)) {
    call.reply.reject(refused_path(*path));
    return;
  }
  call.reply.reject(unsupported("fs", operation));
}

}  // namespace

// The handler shares ownership of the registry, which therefore lives at least as long as the
// service.
Service fs(std::shared_ptr<WritablePaths> writable) {
  return Service{"fs", {}, [writable](const std::string& operation, CommandCall call, const CallScope& scope, ServiceHost&) {
                   if (operation == "write_text_file") return write_text_file(std::move(call), scope, writable);
                   for (const char* reads_path : {"exists", "mkdir", "read_dir", "read_file", "read_text_file", "read_text_file_lines"}) {
                     if (operation == reads_path) return path_command(operation, std::move(call), scope);
                   }
                   call.reply.reject(unsupported("fs", operation));
                 }};
}

// Uses the run-wide registry, so paths added to it elsewhere are visible to the write check.
Service fs() { return fs(run_writable_paths()); }

}  // namespace zirvanta::platform::services
