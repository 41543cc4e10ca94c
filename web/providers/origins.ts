// Every provider address the page itself requests, in one place. A test build offers the page
// the origins of its fake servers as a frozen global; a shipped build never defines it.
import { readStorage } from "@/storage/storage";

export interface ProviderOrigins {
  openai: string;
  groq: string;
  deepseek: string;
  perplexity: string;
  openrouter: string;
  anthropic: string;
  gemini: string;
  local_model_server: string;
}

const BUILT_IN: ProviderOrigins = {
  openai: "https://api.openai.com",
  groq: "https://api.groq.com",
  deepseek: "https://api.deepseek.com",
  perplexity: "https://api.perplexity.ai",
  openrouter: "https://openrouter.ai",
  anthropic: "https://api.anthropic.com",
  gemini: "https://generativelanguage.googleapis.com",
  local_model_server: "http://localhost:11434",
};

const TEST_ORIGINS_GLOBAL = "__ZIRVANTA_TEST_ORIGINS__";

/** The origin of a provider: the test build's override when it names one, else the built-in. */
export function providerOrigin(name: keyof ProviderOrigins): string {
  const overrides = (window as unknown as Record<string, Partial<ProviderOrigins> | undefined>)[TEST_ORIGINS_GLOBAL];
  const override = overrides?.[name];
  return typeof override === "string" && override !== "" ? override : BUILT_IN[name];
}

/** The origin of `address` as `URL.origin` spells it, or null for no address or one without an origin. */
export function originOf(address: string): string | null {
  try {
    const origin = new URL(address).origin;
    return origin === "null" ? null : origin;
  } catch {
    return null;
  }
}

/** The origin of every provider, as `URL.origin` spells it: where the page may find what they made. */
export function providerOrigins(): string[] {
  return (Object.keys(BUILT_IN) as (keyof ProviderOrigins)[]).flatMap((name) => originOf(providerOrigin(name)) ?? []);
}

/** Where the local model server is when the user has not named another address. */
export function defaultLocalServerUrl(): string {
  return providerOrigin("local_model_server");
}

/** The key of the local model server's address: plain text, stored as typed. */
export const LOCAL_SERVER_URL_KEY = "ollama_url";

/** The local model server's base URL, read at each use; absent or empty means the default. */
export function localServerUrl(): string {
  return readStorage(LOCAL_SERVER_URL_KEY) || defaultLocalServerUrl();
}
