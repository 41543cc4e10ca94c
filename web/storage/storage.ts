// The page's only way to write local storage. WebKitGTK holds 5 MiB per origin, so writes do
// fail; a failed write never throws, the previous stored value stays, the caller's state in
// memory stays authoritative, and the value is kept here so later reads see it and a later
// attempt can still store it. The lasting warning lists what is kept unsaved.
import { create } from "zustand";

/** What a stored key holds, for the warning: a canvas's data or a named store. */
export type StorageSubject = { canvasId: string } | { store: string };

export type StorageWriteResult = { ok: true } | { ok: false; error: unknown };

interface UnsavedEntry {
  subject: StorageSubject;
  value: string;
}

/** Keys whose latest value could not be stored, in the order they first failed. */
export interface StorageWarningState {
  unsaved: ReadonlyMap<string, UnsavedEntry>;
}

export const useStorageWarningStore = create<StorageWarningState>(() => ({ unsaved: new Map() }));

function setUnsaved(update: (unsaved: Map<string, UnsavedEntry>) => boolean): void {
  const next = new Map(useStorageWarningStore.getState().unsaved);
  if (update(next)) useStorageWarningStore.setState({ unsaved: next });
}

function pageStorage(): Storage | null {
  try {
    return window.localStorage;
  } catch {
    return null;
  }
}

function tryWrite(key: string, value: string): StorageWriteResult {
  const storage = pageStorage();
  if (!storage) return { ok: false, error: new Error("Local storage is not available.") };
  try {
    storage.setItem(key, value);
    return { ok: true };
  } catch (error) {
    return { ok: false, error };
  }
}

/**
 * Reads a key; a value that could not be stored yet is returned in place of the older stored
 * one. Never throws: unreadable storage reads as absent.
 */
export function readStorage(key: string): string | null {
  const unsaved = useStorageWarningStore.getState().unsaved.get(key);
  if (unsaved) return unsaved.value;
  try {
    return pageStorage()?.getItem(key) ?? null;
  } catch {
    return null;
  }
}

/**
 * Writes a key and never throws. With a subject, a failed value is kept in memory and named in
 * the lasting warning until a write of that key succeeds. Without one (a new key the caller
 * reports itself), nothing is kept.
 */
export function writeStorage(key: string, value: string, subject?: StorageSubject): StorageWriteResult {
  const result = tryWrite(key, value);
  if (result.ok) {
    setUnsaved((unsaved) => unsaved.delete(key));
  } else if (subject) {
    setUnsaved((unsaved) => {
      unsaved.set(key, { subject, value });
      return true;
    });
  }
  return result;
}

/** Removes a key (and any value kept unsaved for it); space freed lets kept values be stored. */
export function removeStorage(key: string): StorageWriteResult {
  setUnsaved((unsaved) => unsaved.delete(key));
  const storage = pageStorage();
  if (!storage) return { ok: false, error: new Error("Local storage is not available.") };
  try {
    storage.removeItem(key);
  } catch (error) {
    return { ok: false, error };
  }
  retryUnsaved();
  return { ok: true };
}

let retrying = false;

/** Tries again to store every kept value; called whenever storage may have gained room. */
export function retryUnsaved(): void {
  if (retrying) return;
  retrying = true;
  try {
    for (const [key, entry] of useStorageWarningStore.getState().unsaved) {
      if (tryWrite(key, entry.value).ok) setUnsaved((unsaved) => unsaved.delete(key));
    }
  } finally {
    retrying = false;
  }
}

/** Forgets every kept value (tests only). */
export function resetStorageForTests(): void {
  useStorageWarningStore.setState({ unsaved: new Map() });
}

/**
 * WebKitGTK's local storage for the whole origin, in units of one Latin-1 character; a string
 * that holds any character above U+00FF costs two units per character.
 */
export const STORAGE_QUOTA_UNITS = 5 * 1024 * 1024;

export function storageCost(text: string): number {
  // eslint-disable-next-line no-control-regex
  return /[^\u0000-\u00ff]/.test(text) ? text.length * 2 : text.length;
}

/**
 * The room left in storage if `key` held `value` (negative when it would not fit), counting
 * every other stored key and value as they are now.
 */
export function storageRoomAfter(key: string, value: string): number {
  const storage = pageStorage();
  let used = storageCost(key) + storageCost(value);
  try {
    for (let i = 0; storage && i < storage.length; i++) {
      const other = storage.key(i);
      if (other === null || other === key) continue;
      used += storageCost(other) + storageCost(storage.getItem(other) ?? "");
    }
  } catch {
    // Unreadable storage: count only the new value.
  }
  return STORAGE_QUOTA_UNITS - used;
}
