// The models a provider offers to a key, for the add-model dialog. The page asks the built-in
// providers itself; OpenRouter and custom providers are listed by the native command, which reads
// the stored key on its own.
import { invoke } from "@/bridge/native";
import type { ProviderCatalogEntry } from "./catalog";
import { checksByListing } from "./keys";
import { isPlainObject } from "@/storage/persisted";
import { providerOrigin } from "./origins";

export interface ListedModel {
  id: string;
  name?: string;
  contextLength?: number | null;
}

export const LIST_FAILED = "Could not list models.";

function withoutModelsPrefix(text: string): string {
  return text.replace("models/", "");
}

function listedModel(item: unknown): ListedModel {
  const record = isPlainObject(item) ? item : {};
  const name = typeof record.name === "string" ? record.name : undefined;
  const id = typeof record.id === "string" ? record.id : name !== undefined ? withoutModelsPrefix(name) : "";
  const model: ListedModel = { id };
  if (name !== undefined) model.name = name;
  if (record.context_length !== undefined) model.contextLength = record.context_length as number | null;
  return model;
}

/** The items of a listing body: `data` when it is a list, else the body when it is a list. */
function listItems(body: unknown): unknown[] {
  if (isPlainObject(body) && Array.isArray(body.data)) return body.data;
  return Array.isArray(body) ? body : [];
}

export async function listProviderModels(entry: ProviderCatalogEntry, key: string): Promise<ListedModel[]> {
  if (checksByListing(entry)) {
    return invoke<ListedModel[]>("list_openai_compatible_models", { providerId: entry.id, baseUrl: entry.baseUrl });
  }
  if (!entry.listUrl) return [];
  const gemini = entry.id === "gemini";
  const response = gemini
    ? await fetch(`${entry.listUrl}?key=${key}`)
    : await fetch(entry.listUrl, { headers: { Authorization: `Bearer ${key}` } });
  if (!response.ok) throw new Error(LIST_FAILED);
  const body: unknown = await response.json();
  const items = gemini ? (isPlainObject(body) && Array.isArray(body.models) ? body.models : []) : listItems(body);
  return items.map(listedModel).filter((model) => model.id !== "");
}

function bearer(key: string): RequestInit {
  return { headers: { Authorization: `Bearer ${key}` } };
}

/** Whether a built-in provider offers the model to the key; a network failure rejects. */
export async function modelExists(providerId: string, modelId: string, key: string): Promise<boolean> {
  switch (providerId) {
    case "claude":
      return true;
    case "gemini":
      return (await fetch(`${providerOrigin("gemini")}/v1beta/models/${withoutModelsPrefix(modelId)}?key=${key}`)).ok;
    case "openai":
      return (await fetch(`${providerOrigin("openai")}/v1/models/${modelId}`, bearer(key))).ok;
    case "deepseek":
      return (await fetch(`${providerOrigin("deepseek")}/models/${modelId}`, bearer(key))).ok;
    case "groq":
      return (await fetch(`${providerOrigin("groq")}/openai/v1/models/${modelId}`, bearer(key))).ok;
    case "perplexity": {
      const response = await fetch(`${providerOrigin("perplexity")}/models`, bearer(key));
      if (!response.ok) return false;
      const items = listItems(await response.json());
      return items.some((item) => isPlainObject(item) && item.id === modelId);
    }
    default:
      return false;
  }
}
