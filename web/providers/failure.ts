// The text shown for a failure: a native command rejects with its error text, the web view's
// fetch with an error object.

/** What a node shows for a failure that carries no text. */
export const UNKNOWN_FAILURE = "Unknown error occurred";

/** Stands in for a key in any text shown or logged. */
export const HIDDEN_KEY = "(hidden)";

/**
 * The failure's text, else `fallback`. A failure of a call that carried `key` may echo it (a
 * provider's error body, an address with the key in its query): every copy of the key, as it
 * was sent, is replaced with HIDDEN_KEY.
 */
export function failureText(failure: unknown, fallback: string, key?: string): string {
  let text = fallback;
  if (typeof failure === "string" && failure !== "") text = failure;
  else if (typeof failure === "object" && failure !== null && "message" in failure) {
    const message = (failure as { message: unknown }).message;
    if (typeof message === "string" && message !== "") text = message;
  }
  const sent = key?.trim() ?? "";
  return sent === "" ? text : text.replaceAll(sent, HIDDEN_KEY);
}
