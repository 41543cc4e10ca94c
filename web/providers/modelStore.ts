// The model catalogue as the canvas settings read it; the providers subsystem fills it.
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

export interface ModelState {
  models: ModelEntry[];
}

/** Stored members over the defaults; entries without `modelId` get their `id`, without `enabled` true. */
function mergeModels(persisted: unknown, current: ModelState): ModelState {
  const merged = shallowMerge(persisted, current);
  const models = Array.isArray(merged.models) ? merged.models.filter(isPlainObject) : current.models;
  return {
    ...merged,
    models: models.map((entry) => ({
      ...entry,
      modelId: entry.modelId ?? entry.id,
      enabled: entry.enabled ?? true,
    })) as ModelEntry[],
  };
}

export const useModelStore = create<ModelState>()(
  persist(
    () => ({ models: [] }),
    persistOptions<ModelState>("zirvant-models", "model list", mergeModels),
  ),
);

/** True for an enabled model whose capabilities are absent or include "chat". */
export function isChatModel(entry: ModelEntry): boolean {
  return entry.enabled === true && (!entry.capabilities || entry.capabilities.includes("chat"));
}
