// What the media node tests share: a canvas of the store's nodes (test/flowCanvas.tsx), a fake
// bridge with scripted answers, and answers that come when a test says.
import { act, fireEvent, screen } from "@testing-library/react";
import { afterEach, beforeAll, beforeEach, vi } from "vitest";
import { useModelStore } from "@/providers/modelStore";
import { resetStorageForTests } from "@/storage/storage";
import { BUILT_IN_PERSONAS, usePersonaStore } from "@/conversation/personaStore";
import { setTokenBackendForTests } from "@/workspace/context/tokens";
import { installFakeBridge, removeFakeBridge, type FakeBridge } from "@/test/fakeBridge";
import { fillJsdomGaps } from "@/test/jsdomGaps";
import "@/test/registrations";

export { Canvas, edge, nodeData, open, textNode } from "./flowCanvas";

/** Types `prompt` into the last prompt field matching `placeholder` and presses Enter. */
export async function typeAndEnter(placeholder: RegExp, prompt: string) {
  const boxes = screen.getAllByPlaceholderText(placeholder);
  const box = boxes[boxes.length - 1];
  fireEvent.change(box, { target: { value: prompt } });
  await act(async () => {
    fireEvent.keyDown(box, { key: "Enter" });
  });
}

/** A promise with its settlers. */
export function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

export type Script = (command: string, args: Record<string, unknown>) => Promise<unknown>;

/** Installs the hooks of a media node test file; `script.answer` answers every command. */
export function useMediaTestHooks() {
  const state: { bridge: FakeBridge; answer: Script } = { bridge: undefined as unknown as FakeBridge, answer: async () => null };
  beforeAll(fillJsdomGaps);
  beforeEach(() => {
    setTokenBackendForTests(async (texts) => texts.map((text) => text.length));
    resetStorageForTests();
    usePersonaStore.setState({ personas: BUILT_IN_PERSONAS.map((persona) => ({ ...persona })) });
    useModelStore.setState({ models: [] });
    state.answer = async () => null;
    state.bridge = installFakeBridge((command, args) => state.answer(command, args));
    vi.spyOn(console, "error").mockImplementation(() => {});
  });
  afterEach(() => {
    setTokenBackendForTests(null);
    removeFakeBridge();
    vi.restoreAllMocks();
  });
  return {
    state,
    callsOf: (command: string) => state.bridge.calls.filter((call) => call.command === command),
  };
}

/** The links clicked while `save` runs (and until it settles), and the files made into object URLs. */
export async function saved(save: () => void | Promise<void>) {
  const clicked: HTMLAnchorElement[] = [];
  const files: Blob[] = [];
  vi.spyOn(HTMLAnchorElement.prototype, "click").mockImplementation(function (this: HTMLAnchorElement) {
    clicked.push(this);
  });
  URL.createObjectURL = vi.fn((blob: Blob) => {
    files.push(blob);
    return `blob:app://localhost/${files.length}`;
  });
  URL.revokeObjectURL = vi.fn();
  await save();
  return { clicked, files: await Promise.all(files.map(async (file) => [file.type, new Uint8Array(await file.arrayBuffer())] as const)) };
}
