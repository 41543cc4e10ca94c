// The providers the Providers tab shows: the built-in ones in display order, then the user's own.
import { PROVIDER_ICONS } from "./marks";
import type { CustomProvider } from "./modelStore";
import { providerOrigin } from "./origins";

export interface ProviderCatalogEntry {
  id: string;
  name: string;
  icon?: string;
  keyUrl?: string;
  placeholder: string;
  listUrl?: string;
  baseUrl?: string;
  openAiCompatible?: boolean;
  custom?: boolean;
}

/** Built on each call, so a test build's origins are those the page was given. */
export function providerCatalog(): ProviderCatalogEntry[] {
  return [
    {
      id: "openai",
      name: "OpenAI",
      icon: PROVIDER_ICONS.openai,
      keyUrl: "https://platform.openai.com/api-keys",
      placeholder: "sk-...",
      listUrl: `${providerOrigin("openai")}/v1/models`,
    },
    {
      id: "claude",
      name: "Claude",
      icon: PROVIDER_ICONS.claude,
      keyUrl: "https://console.anthropic.com/settings/keys",
      placeholder: "sk-ant-...",
    },
    {
      id: "gemini",
      name: "Gemini",
      icon: PROVIDER_ICONS.gemini,
      keyUrl: "https://aistudio.google.com/app/apikey",
      placeholder: "AIza...",
      listUrl: `${providerOrigin("gemini")}/v1beta/models`,
    },
    {
      id: "perplexity",
      name: "Perplexity",
      icon: PROVIDER_ICONS.perplexity,
      keyUrl: "https://www.perplexity.ai/settings/api",
      placeholder: "pplx-...",
      listUrl: `${providerOrigin("perplexity")}/models`,
    },
    {
      id: "deepseek",
      name: "DeepSeek",
      icon: PROVIDER_ICONS.deepseek,
      keyUrl: "https://platform.deepseek.com/api_keys",
      placeholder: "sk-...",
      listUrl: `${providerOrigin("deepseek")}/models`,
    },
    {
      id: "groq",
      name: "Groq",
      icon: PROVIDER_ICONS.groq,
      keyUrl: "https://console.groq.com/keys",
      placeholder: "gsk_...",
      listUrl: `${providerOrigin("groq")}/openai/v1/models`,
    },
    {
      id: "openrouter",
      name: "OpenRouter",
      icon: PROVIDER_ICONS.openrouter,
      keyUrl: "https://openrouter.ai/keys",
      placeholder: "sk-or-...",
      baseUrl: `${providerOrigin("openrouter")}/api/v1`,
      openAiCompatible: true,
    },
  ];
}

/** The built-in providers followed by the user's own, in store order. */
export function providerList(customProviders: readonly CustomProvider[]): ProviderCatalogEntry[] {
  return [
    ...providerCatalog(),
    ...customProviders.map((provider) => ({
      id: provider.id,
      name: provider.name,
      keyUrl: provider.apiKeyUrl,
      placeholder: "Bearer API key",
      baseUrl: provider.baseUrl,
      openAiCompatible: true,
      custom: true,
    })),
  ];
}
