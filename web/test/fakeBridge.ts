// A stand-in for the desktop shell's bridge: event subscriptions, deliveries with a stream id,
// and scripted answers to commands.
import type { NativeEvent } from "@/bridge/native";
import { resetShellProbeForTests } from "@/bridge/native";

type Handler = (event: NativeEvent<unknown>) => void;
export type CommandScript = (command: string, args: Record<string, unknown>) => Promise<unknown>;

export interface FakeBridge {
  calls: Array<{ command: string; args: Record<string, unknown> }>;
  /** Delivers an event to every current listener of its name. */
  emit: (event: string, streamId: string | undefined, payload: unknown) => void;
  listeners: (event: string) => number;
  /** Holds every listen call until `releaseListens` is called. */
  holdListens: () => void;
  releaseListens: () => void;
}

export function installFakeBridge(script: CommandScript): FakeBridge {
  resetShellProbeForTests();
  const callbacks = new Map<number, Handler>();
  const listeners = new Map<number, { event: string; handler: number }>();
  let nextId = 1;
  let held: Array<() => void> | null = null;
  const calls: FakeBridge["calls"] = [];
  const bridge = {
    transformCallback: (callback: Handler) => {
      const id = nextId++;
      callbacks.set(id, callback);
      return id;
    },
    unregisterCallback: (id: number) => callbacks.delete(id),
    invoke: (command: string, args: Record<string, unknown> = {}) => {
      calls.push({ command, args });
      if (command === "plugin:event|listen") {
        const id = nextId++;
        listeners.set(id, { event: String(args.event), handler: Number(args.handler) });
        if (held) return new Promise((resolve) => held!.push(() => resolve(id)));
        return Promise.resolve(id);
      }
      if (command === "plugin:event|unlisten") {
        listeners.delete(Number(args.eventId));
        return Promise.resolve(null);
      }
      return script(command, args);
    },
  };
  Object.defineProperty(window, "__ZIRVANTA__", { value: bridge, configurable: true, writable: true });
  return {
    calls,
    emit: (event, streamId, payload) => {
      for (const [id, listener] of listeners) {
        if (listener.event === event) callbacks.get(listener.handler)?.({ event, id, payload, ...(streamId ? { streamId } : {}) });
      }
    },
    listeners: (event) => [...listeners.values()].filter((listener) => listener.event === event && callbacks.has(listener.handler)).length,
    holdListens: () => {
      held = [];
    },
    releaseListens: () => {
      const waiting = held ?? [];
      held = null;
      waiting.forEach((resolve) => resolve());
    },
  };
}

export function removeFakeBridge(): void {
  delete (window as unknown as { __ZIRVANTA__?: unknown }).__ZIRVANTA__;
  resetShellProbeForTests();
}
