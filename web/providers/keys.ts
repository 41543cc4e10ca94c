// The Providers tab's calls into the native key commands; the tab is their only caller.
import { invoke } from "@/bridge/native";
import type { ProviderCatalogEntry } from "./catalog";
import { failureText } from "./failure";

/** Built-in keys shorter than this are refused before any call. */
const MIN_KEY_LENGTH = 5;

/** Checks a built-in provider's key; a refused or failed check is false. */
export async function verifyProviderKey(providerId: string, key: string | undefined): Promise<boolean> {
  const trimmed = key?.trim() ?? "";
  if (trimmed.length < MIN_KEY_LENGTH) return false;
  try {
    return (await invoke<boolean>("verify_provider_key", { provider: providerId, key: trimmed })) === true;
  } catch (error) {
    console.error(`Verification failed for ${providerId}:`, failureText(error, "no reason given", trimmed));
    return false;
  }
}

/** OpenRouter and custom providers are checked by listing their models with the key. */
export function checksByListing(entry: ProviderCatalogEntry): entry is ProviderCatalogEntry & { baseUrl: string } {
  return entry.openAiCompatible === true && typeof entry.baseUrl === "string" && entry.baseUrl !== "";
}

/** Checks a typed key for its provider; true when it works. */
export async function checkKey(entry: ProviderCatalogEntry, key: string): Promise<boolean> {
  if (!checksByListing(entry)) return verifyProviderKey(entry.id, key);
  try {
    await verifyOpenAiCompatible(entry.baseUrl, key);
    return true;
  } catch (error) {
    console.error(`Verification failed for ${entry.id}:`, failureText(error, "no reason given", key));
    return false;
  }
}

/** Lists an OpenAI-compatible provider's models with a typed key; rejects with the native text. */
export function verifyOpenAiCompatible(baseUrl: string, key: string): Promise<unknown> {
  return invoke("verify_openai_compatible_provider", { baseUrl, key });
}

/** Every stored key of the given providers; one that cannot be read is empty. */
export async function readStoredKeys(ids: readonly string[]): Promise<Record<string, string>> {
  const keys = await Promise.all(
    ids.map(async (provider) => {
      try {
        const key = await invoke<unknown>("get_api_key", { provider });
        return typeof key === "string" ? key : "";
      } catch {
        return "";
      }
    }),
  );
  const found: Record<string, string> = {};
  ids.forEach((id, index) => {
    if (keys[index] !== "") found[id] = keys[index];
  });
  return found;
}

/** Stores a key; an empty key deletes the provider's credential. Rejects with the store's text. */
export function saveKey(provider: string, key: string): Promise<unknown> {
  return invoke("save_api_key", { provider, key });
}
