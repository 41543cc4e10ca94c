/** Placeholder: the update check arrives with the update prompt. */
export function UpdateNotifier() {
  return null;
}
