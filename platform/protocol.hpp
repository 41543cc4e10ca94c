#pragma once
// The names native code and the page agree on. The page's side of each name lives in
// web/bridge/protocol.ts, which names this file; the platform's own page scripts
// (platform/scripts/*.js) get the schemes from here when they are injected. Change a name on
// both sides together.
#include <array>
#include <string_view>

namespace zirvanta::platform::protocol {

/// The page's origin. Local storage is keyed by it: it never changes.
inline constexpr std::string_view kAppScheme = "app";
inline constexpr std::string_view kAppOrigin = "app://localhost";

/// Where the bridge fetches an answer of raw bytes, followed by its one-time token; the bridge
/// gets the whole address from page_scripts::with_protocol.
inline constexpr std::string_view kReplyBytesPath = "/__zirvanta__/reply/";

/// The only schemes that ever leave the app, for the system's default handler.
inline constexpr std::array<std::string_view, 4> kOutsideSchemes = {"http:", "https:", "mailto:", "tel:"};

/// The bridge object the start-up script defines on `window`, and its event entry point.
inline constexpr std::string_view kBridgeGlobal = "__ZIRVANTA__";
inline constexpr std::string_view kDeliverFunction = "deliver";

/// The bridge's door for answers of bytes that the web process's extension hands over as one
/// buffer (acceptBytes(token, ArrayBuffer)), the user message that carries them there as a memory
/// file, and the extension's two answers to it.
inline constexpr std::string_view kAcceptBytesFunction = "acceptBytes";
inline constexpr std::string_view kPageBytesMessage = "zirvanta-reply-bytes";
inline constexpr std::string_view kPageBytesDelivered = "delivered";
inline constexpr std::string_view kPageBytesRefused = "refused";

/// The page's hook, called before the window closes so pending storage writes are flushed.
inline constexpr std::string_view kBeforeCloseHook = "__ZIRVANTA_BEFORE_CLOSE__";

/// The script message handler the bridge posts to.
inline constexpr std::string_view kMessageHandler = "zirvanta";

/// True when `uri` starts with one of the outside schemes (ASCII case as written by the page).
constexpr bool has_outside_scheme(std::string_view uri) {
  for (std::string_view scheme : kOutsideSchemes) {
    if (uri.substr(0, scheme.size()) == scheme) return true;
  }
  return false;
}

}  // namespace zirvanta::platform::protocol
