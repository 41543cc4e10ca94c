// The envelope every persisted page store uses: {"state": …, "version": 0} under a fixed key,
// read once at start, written whole after every change through the never-throwing write path.
import { createJSONStorage, type PersistOptions, type StateStorage } from "zustand/middleware";
import { readStorage, removeStorage, writeStorage } from "./storage";

export function isPlainObject(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

/**
 * Stored members over the defaults, one level deep; members the store does not declare are
 * carried along. A stored value never replaces an action, and a stored `state` that is not an
 * object leaves the defaults.
 */
export function shallowMerge<S extends object>(persisted: unknown, current: S): S {
  if (!isPlainObject(persisted)) return current;
  const merged: Record<string, unknown> = { ...(current as Record<string, unknown>) };
  for (const [key, value] of Object.entries(persisted)) {
    if (typeof (current as Record<string, unknown>)[key] !== "function") merged[key] = value;
  }
  return merged as S;
}

function storeStorage(label: string): StateStorage {
  return {
    getItem: (key) => readStorage(key),
    setItem: (key, value) => {
      writeStorage(key, value, { store: label });
    },
    removeItem: (key) => {
      removeStorage(key);
    },
  };
}

/**
 * Persist options for a store under `key`; `label` names it in the storage warning. `merge`
 * replaces the shallow merge for stores that need their own.
 */
export function persistOptions<S extends object>(
  key: string,
  label: string,
  merge: (persisted: unknown, current: S) => S = shallowMerge,
): PersistOptions<S, S> {
  return {
    name: key,
    version: 0,
    storage: createJSONStorage<S>(() => storeStorage(label)),
    merge: (persisted, current) => {
      try {
        return merge(persisted, current);
      } catch {
        return current;
      }
    },
  };
}
