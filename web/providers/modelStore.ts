// The page's model catalogue: the models a node can pick and the user-added providers, both
// persisted, and the resolution of a chosen model id to the provider a request goes to.
import { create } from "zustand";
import { persist } from "zustand/middleware";
import { isPlainObject, persistOptions, shallowMerge } from "@/storage/persisted";

export interface ModelEntry {
  id: string;
  name: string;
  provider: string;
  modelId: string;
  enabled: boolean;
  capabilities?: string[];
  contextLength?: number | null;
}

/** A user-added OpenAI-compatible provider. */
export interface CustomProvider {
  id: string;
  name: string;
  baseUrl: string;
  apiKeyUrl?: string;
}

/** Where a chat request for a chosen model goes. */
export interface ChatTarget {
  providerId: string;
  modelId: string;
  baseUrl?: string;
}

/** The one model id that resolves without an entry. */
export const FALLBACK_MODEL_ID = "gemini-2.0-flash";

/** The provider id of the local model server's entries. */
export const LOCAL_PROVIDER_ID = "ollama";

export const CUSTOM_PROVIDER_PREFIX = "custom:";

export interface ModelState {
  models: ModelEntry[];
  addModel: (entry: ModelEntry) => void;
  updateModel: (id: string, changes: Partial<ModelEntry>) => void;
  deleteModel: (id: string) => void;
  deleteModelsByProvider: (provider: string) => void;
  setOllamaModels: (entries: readonly LocalModelInput[]) => void;
}

/** A local model as the server lists it; the store completes `modelId`, `enabled`, `capabilities`. */
export type LocalModelInput = Omit<ModelEntry, "modelId" | "enabled"> & Partial<Pick<ModelEntry, "modelId" | "enabled">>;

export interface CustomProviderState {
  providers: CustomProvider[];
  addProvider: (provider: CustomProvider) => void;
  removeProvider: (id: string) => void;
}

/** A stored list that is not a list loads as the initial value. */
function storedList(value: unknown, initial: readonly unknown[]): Record<string, unknown>[] {
  return Array.isArray(value) ? value.filter(isPlainObject) : (initial as Record<string, unknown>[]);
}

/** Stored members over the defaults; entries without `modelId` get their `id`, without `enabled` true. */
function mergeModels(persisted: unknown, current: ModelState): ModelState {
  const merged = shallowMerge(persisted, current);
  return {
    ...merged,
    models: storedList(merged.models, current.models).map((entry) => ({
      ...entry,
      modelId: entry.modelId ?? entry.id,
      enabled: entry.enabled ?? true,
    })) as ModelEntry[],
  };
}

const CUSTOM_PROVIDER_ID = /^custom:[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}$/;

/**
 * A stored record keeps only an id the page made for a custom provider: its key is read and sent
 * to its base URL by that id, so an id such as "claude" would send a built-in provider's key there.
 */
function storedProvider(record: Record<string, unknown>): boolean {
  if (typeof record.id === "string" && CUSTOM_PROVIDER_ID.test(record.id)) return true;
  console.warn(`Custom provider ${JSON.stringify(record.id)}: dropped, its id is not "custom:" followed by a UUID.`);
  return false;
}

function mergeProviders(persisted: unknown, current: CustomProviderState): CustomProviderState {
  const merged = shallowMerge(persisted, current);
  return { ...merged, providers: storedList(merged.providers, current.providers).filter(storedProvider) as unknown as CustomProvider[] };
}

/**
 * The local entries to store beside `others`. A local model named like a non-local entry's id
 * gets its own id, so a prompt meant for the local model never resolves to the other provider.
 */
function localEntries(entries: readonly LocalModelInput[], others: readonly ModelEntry[]): ModelEntry[] {
  const taken = new Set(others.map((entry) => entry.id));
  return entries.map((entry) => {
    const modelId = entry.modelId ?? entry.id;
    const id = taken.has(entry.id) ? `${LOCAL_PROVIDER_ID}::${modelId}` : entry.id;
    return { ...entry, id, modelId, enabled: entry.enabled ?? true, capabilities: ["chat"] };
  });
}

export const useModelStore = create<ModelState>()(
  persist(
    (set) => ({
      models: [],
      addModel: (entry) =>
        set((state) => ({
          models: state.models.some((model) => model.id === entry.id) ? [...state.models] : [...state.models, entry],
        })),
      updateModel: (id, changes) =>
        set((state) => ({ models: state.models.map((model) => (model.id === id ? { ...model, ...changes } : model)) })),
      deleteModel: (id) => set((state) => ({ models: state.models.filter((model) => model.id !== id) })),
      deleteModelsByProvider: (provider) =>
        set((state) => ({ models: state.models.filter((model) => model.provider !== provider) })),
      setOllamaModels: (entries) =>
        set((state) => {
          const others = state.models.filter((model) => model.provider !== LOCAL_PROVIDER_ID);
          return { models: [...others, ...localEntries(entries, others)] };
        }),
    }),
    persistOptions<ModelState>("zirvant-models", "model list", mergeModels),
  ),
);

export const useCustomProviderStore = create<CustomProviderState>()(
  persist(
    (set) => ({
      providers: [],
      addProvider: (provider) => set((state) => ({ providers: [...state.providers, provider] })),
      removeProvider: (id) => set((state) => ({ providers: state.providers.filter((provider) => provider.id !== id) })),
    }),
    persistOptions<CustomProviderState>("zirvant-custom-providers", "custom providers", mergeProviders),
  ),
);

/** The id of a new entry: OpenRouter and custom providers may each hold the same model id. */
export function compositeModelId(provider: string, modelId: string): string {
  return provider === "openrouter" || provider.startsWith(CUSTOM_PROVIDER_PREFIX) ? `${provider}::${modelId}` : modelId;
}

/** True for an enabled model whose capabilities are absent or include "chat". */
export function isChatModel(entry: ModelEntry): boolean {
  return entry.enabled === true && (!entry.capabilities || entry.capabilities.includes("chat"));
}

/**
 * The target of a chosen model id, or null when it is no longer configured. A disabled entry
 * still resolves, so a node that chose it before keeps working.
 */
export function resolveTarget(
  id: string,
  entries: readonly ModelEntry[],
  customProviders: readonly CustomProvider[],
): ChatTarget | null {
  const entry = entries.find((model) => model.id === id);
  if (!entry) return id === FALLBACK_MODEL_ID ? { providerId: "gemini", modelId: id } : null;
  const custom = customProviders.find((provider) => provider.id === entry.provider);
  if (entry.provider.startsWith(CUSTOM_PROVIDER_PREFIX) && !custom) return null;
  const target: ChatTarget = { providerId: entry.provider, modelId: entry.modelId ?? entry.id };
  if (custom) target.baseUrl = custom.baseUrl;
  return target;
}
