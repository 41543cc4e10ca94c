/*
 * Moves raw reply bytes to the web process as a file descriptor instead of as text.
 * sealed_memory_file fills an anonymous file and freezes it; offer_bytes_to_page sends such a
 * descriptor with its token in a user message and reports through done whether the answer bore the
 * delivered name. web_extensions_directory looks up the extension's folder on disk.
 */
#include "platform/page_bytes.hpp"

#include <fcntl.h>
#include <gio/gunixfdlist.h>
#include <sys/mman.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>

#include "platform/gobject_ptr.hpp"
#include "platform/protocol.hpp"

namespace zirvanta::platform {

Result<UniqueFd> sealed_memory_file(std::string_view bytes) {
  UniqueFd fd(memfd_create("zirvanta-reply-bytes", MFD_CLOEXEC | MFD_ALLOW_SEALING));
  if (fd.get() < 0) return Error{std::string("memfd_create: ") + std::strerror(errno)};
  if (!write_all(fd.get(), bytes.data(), bytes.size()))
    return Error{std::string("writing the memory file: ") + std::strerror(errno)};
  // The seals go on after the write, since F_SEAL_WRITE would refuse it, and F_SEAL_SEAL bars any
  // later change to the set. Without MFD_ALLOW_SEALING above, this call would fail.
  if (fcntl(fd.get(), F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) != 0)
    return Error{std::string("sealing the memory file: ") + std::strerror(errno)};
  return fd;
}

void offer_bytes_to_page(WebKitWebView* view, const std::string& token, UniqueFd file,
                         std::function<void(bool delivered)> done) {
  GObjectPtr<GUnixFDList> fds(G_UNIX_FD_LIST(g_unix_fd_list_new_from_array(nullptr, 0)));
  if (g_unix_fd_list_append(fds.get(), file.get(), nullptr) < 0) {  // the list keeps a duplicate
    done(false);
    return;
  }
  WebKitUserMessage* message = webkit_user_message_new_with_fd_list(
      protocol::kPageBytesMessage.data(), g_variant_new("(s)", token.c_str()), fds.get());  // floating: the view sinks it
  auto waiting = std::make_unique<std::function<void(bool)>>(std::move(done));  // freed by the answer
  webkit_web_view_send_message_to_page(
      view, message, nullptr,
      +[](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<std::function<void(bool)>> done(static_cast<std::function<void(bool)>*>(data));
        // A failed send leaves answer null and so reports false, as does an answer of another
        // name.
        GObjectPtr<WebKitUserMessage> answer(
            webkit_web_view_send_message_to_page_finish(WEBKIT_WEB_VIEW(source), result, nullptr));
        (*done)(answer && g_strcmp0(webkit_user_message_get_name(answer.get()), protocol::kPageBytesDelivered.data()) == 0);
      },
      waiting.release());
}

std::string web_extensions_directory() {
  std::error_code error;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return {};
  // The build tree keeps it beside the program; an installed program finds it in its library folder.
  for (const char* relative : {"web-extensions", ZIRVANTA_INSTALLED_WEB_EXTENSIONS}) {
    // Normalising works on the text alone: with a relative entry ../lib/x, /usr/bin/app gives
    // /usr/lib/x. A missing folder makes is_directory false, and the loop goes on.
    const std::filesystem::path folder = (program.parent_path() / relative).lexically_normal();
    if (std::filesystem::is_directory(folder, error)) return folder.string();
  }
  return {};
}

}  // namespace zirvanta::platform
