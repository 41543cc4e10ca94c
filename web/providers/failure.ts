// The text a settings view shows for a failure: a native command rejects with its error text,
// the web view's fetch with an error object.
export function failureText(failure: unknown, fallback: string): string {
  if (typeof failure === "string" && failure !== "") return failure;
  if (typeof failure === "object" && failure !== null && "message" in failure) {
    const message = (failure as { message: unknown }).message;
    if (typeof message === "string" && message !== "") return message;
  }
  return fallback;
}
