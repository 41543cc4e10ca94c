// The page's only way to native code: the bridge object that the desktop shell injects.
// No component touches window.webkit or the bridge object directly.
import { BEFORE_CLOSE_HOOK, BRIDGE_GLOBAL } from "./protocol";

export type InvokeArgs = Record<string, unknown> | Uint8Array | ArrayBuffer;

export interface InvokeOptions {
  headers?: Record<string, string>;
}

export interface NativeEvent<T> {
  event: string;
  /** The `streamId` of the call that emitted the event, when the call gave one. */
  streamId?: string;
  id: number;
  payload: T;
}

interface NativeBridge {
  invoke(command: string, args?: InvokeArgs, options?: InvokeOptions): Promise<unknown>;
  transformCallback(callback: (event: NativeEvent<unknown>) => void): number;
  unregisterCallback(id: number): void;
}

export const NOT_IN_SHELL = "The page is not running inside the Zirvanta desktop shell.";

function nativeBridge(): NativeBridge | undefined {
  const candidate = (window as unknown as Record<string, Partial<NativeBridge> | undefined>)[BRIDGE_GLOBAL];
  return candidate && typeof candidate.invoke === "function" ? (candidate as NativeBridge) : undefined;
}

/** Calls a native command or platform service; rejects with the native error text. */
export function invoke<T = unknown>(command: string, args: InvokeArgs = {}, options?: InvokeOptions): Promise<T> {
  const bridge = nativeBridge();
  if (!bridge) return Promise.reject(NOT_IN_SHELL);
  return bridge.invoke(command, args, options) as Promise<T>;
}

let shellFound = false;

/** True inside the desktop shell; a positive answer is kept for the life of the page. */
export async function isNativeShellAvailable(): Promise<boolean> {
  if (shellFound) return true;
  if (nativeBridge()) shellFound = true;
  return shellFound;
}

/** Forgets the kept presence answer (tests only). */
export function resetShellProbeForTests(): void {
  shellFound = false;
}

/** How the canvas views call native commands: skipped outside the shell, failures logged once. */
export async function safeInvoke<T = unknown>(command: string, args: Record<string, unknown> = {}): Promise<T | null> {
  if (!(await isNativeShellAvailable())) {
    console.warn(`[safeInvoke] Skipped invoke(${command}): the page is not running inside the Zirvanta desktop shell.`);
    return null;
  }
  try {
    return await invoke<T>(command, args);
  } catch (error) {
    console.error(`❌ invoke error [${command}]:`, error);
    throw error;
  }
}

export type UnlistenFn = () => void;

/** Subscribes to a native event; the returned function ends the subscription. */
export async function listen<T>(event: string, handler: (event: NativeEvent<T>) => void): Promise<UnlistenFn> {
  const bridge = nativeBridge();
  if (!bridge) throw NOT_IN_SHELL;
  let listenerId: number | undefined;
  // Callback ids start again with every page load, while the native side may still hold a
  // listener of the page before a reload under the same callback id: only this listener's
  // events are handed on.
  const handlerId = bridge.transformCallback((event: NativeEvent<unknown>) => {
    if (event.id === listenerId) handler(event as NativeEvent<T>);
  });
  try {
    listenerId = await invoke<number>("plugin:event|listen", { event, target: { kind: "Any" }, handler: handlerId });
  } catch (error) {
    bridge.unregisterCallback(handlerId);
    throw error;
  }
  return () => {
    bridge.unregisterCallback(handlerId);
    invoke("plugin:event|unlisten", { event, eventId: listenerId }).catch(() => {});
  };
}

const beforeCloseHandlers = new Set<() => void>();

/**
 * Runs `handler` when the window is about to close (the shell calls the hook below and waits a
 * short while before destroying the view). Use it to flush pending storage writes.
 */
export function onBeforeClose(handler: () => void): () => void {
  beforeCloseHandlers.add(handler);
  return () => beforeCloseHandlers.delete(handler);
}

Object.defineProperty(window, BEFORE_CLOSE_HOOK, {
  value: () => {
    for (const handler of beforeCloseHandlers) {
      try {
        handler();
      } catch (error) {
        console.error(error);
      }
    }
  },
  configurable: true,
});
