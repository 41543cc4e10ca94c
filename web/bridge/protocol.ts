// The names the page and the native layer agree on. The native side of each lives in
// platform/protocol.hpp, which names this file; change a name on both sides together.

/** The page's origin: local storage belongs to it, so it never changes. */
export const APP_ORIGIN = "app://localhost";

/** The only schemes that ever leave the app, for the system's default handler. */
export const OUTSIDE_SCHEMES: readonly string[] = ["http:", "https:", "mailto:", "tel:"];

/** The bridge object the native start-up script defines on `window`, and its event entry point. */
export const BRIDGE_GLOBAL = "__ZIRVANTA__";
export const DELIVER_FUNCTION = "deliver";

/** The page's hook, called by the native layer before the window closes. */
export const BEFORE_CLOSE_HOOK = "__ZIRVANTA_BEFORE_CLOSE__";
