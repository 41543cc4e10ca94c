// Token counts shown on the nodes. Counting runs in a worker that loads the "cl100k_base"
// ranks on first use; results are cached by text, so a node shows its last count while a
// new one is on its way, and every count it shows is exact.
import { useEffect, useReducer, useRef } from "react";
import type { CountReply, CountResult } from "./countAll";

export const IMAGE_TOKEN_COST = 258;

type CountBackend = (texts: string[]) => Promise<CountResult[]>;

const MAX_CACHED_CHARS = 4_000_000;
const cache = new Map<string, number>();
let cachedChars = 0;

function remember(text: string, count: number): void {
  if (cache.has(text)) return;
  cache.set(text, count);
  cachedChars += text.length;
  for (const [oldest] of cache) {
    if (cachedChars <= MAX_CACHED_CHARS || oldest === text) break;
    cache.delete(oldest);
    cachedChars -= oldest.length;
  }
}

function inThreadBackend(): CountBackend {
  const counter = Promise.all([import("./cl100k"), import("./countAll")]).then(async ([{ createCl100kCounter, loadCl100kRanks }, { countAll }]) => {
    const cl100k = createCl100kCounter(await loadCl100kRanks());
    return (texts: string[]) => countAll(cl100k, texts);
  });
  return async (texts) => (await counter)(texts);
}

function workerBackend(): CountBackend | null {
  if (typeof Worker === "undefined") return null;
  let worker: Worker;
  try {
    worker = new Worker(new URL("./tokenWorker.ts", import.meta.url), { type: "module" });
  } catch {
    return null;
  }
  let nextId = 1;
  const waiting = new Map<number, { texts: string[]; resolve: (results: CountResult[]) => void }>();
  let fallback: CountBackend | null = null;
  worker.onmessage = (event: MessageEvent<CountReply>) => {
    waiting.get(event.data.id)?.resolve(event.data.results);
    waiting.delete(event.data.id);
  };
  // A worker that cannot start (or dies) leaves its requests to the page's own thread.
  worker.onerror = (event) => {
    event.preventDefault();
    worker.terminate();
    fallback ??= inThreadBackend();
    for (const { texts, resolve } of waiting.values()) void fallback(texts).then(resolve);
    waiting.clear();
  };
  return (texts) => {
    if (fallback) return fallback(texts);
    return new Promise((resolve) => {
      const id = nextId++;
      waiting.set(id, { texts, resolve });
      worker.postMessage({ id, texts });
    });
  };
}

/** Counting starts this long after a request at the latest, when the page draws no frames (hidden). */
const COUNT_DELAY_WITHOUT_FRAMES_MS = 1000;

/**
 * Runs `run` once the page has drawn what is on its way (two frames on), or after
 * COUNT_DELAY_WITHOUT_FRAMES_MS. A canvas that opens thus draws its nodes before their texts
 * are counted: started at once, the counting held the drawing of 300 text nodes up by about
 * a tenth in WebKitGTK.
 */
function afterNextFrames(run: () => void): void {
  let ran = false;
  const once = () => {
    if (ran) return;
    ran = true;
    run();
  };
  if (typeof requestAnimationFrame === "function") requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(once, 0)));
  setTimeout(once, COUNT_DELAY_WITHOUT_FRAMES_MS);
}

let backend: CountBackend | null = null;
const inFlight = new Map<string, Promise<number>>();
let batch: { texts: string[]; settle: Array<(results: CountResult[]) => void> } | null = null;

function requestCount(text: string): Promise<number> {
  const known = inFlight.get(text);
  if (known) return known;
  let current = batch;
  if (!current) {
    const started = { texts: [] as string[], settle: [] as Array<(results: CountResult[]) => void> };
    batch = current = started;
    afterNextFrames(() => {
      batch = null;
      backend ??= workerBackend() ?? inThreadBackend();
      void backend(started.texts).then((results) => started.settle.forEach((settle) => settle(results)));
    });
  }
  const index = current.texts.push(text) - 1;
  const pending = new Promise<number>((resolve) => {
    current.settle.push((results) => {
      const result = results[index];
      let count = 0;
      if (typeof result === "number") count = result;
      else console.error("Token counting failed", new Error(result?.error ?? "no result"));
      remember(text, count);
      inFlight.delete(text);
      resolve(count);
    });
  });
  inFlight.set(text, pending);
  return pending;
}

/** The count of a text if it is known now: 0 for an empty text, else a cached count. */
export function peekTokenCount(text: string | null | undefined): number | undefined {
  if (!text) return 0;
  return cache.get(text);
}

/**
 * The number of "cl100k_base" tokens of a text: 0 for an empty text, and 0 (with the log
 * "Token counting failed") for a text holding a special token.
 */
export function countTokens(text: string | null | undefined): Promise<number> {
  const known = peekTokenCount(text);
  return known === undefined ? requestCount(text!) : Promise.resolve(known);
}

interface ContentTally {
  texts: string[];
  images: number;
}

function tallyContent(content: unknown, tally: ContentTally): void {
  if (typeof content === "string") {
    tally.texts.push(content);
    return;
  }
  if (!Array.isArray(content)) return;
  for (const part of content) {
    if (typeof part !== "object" || part === null) continue;
    const { type, text } = part as { type?: unknown; text?: unknown };
    if (type === "text" && typeof text === "string") tally.texts.push(text);
    else if (type === "image_url") tally.images++;
  }
}

function tallyAll(contents: readonly unknown[]): ContentTally {
  const tally: ContentTally = { texts: [], images: 0 };
  for (const content of contents) tallyContent(content, tally);
  return tally;
}

/** The count of a message content: text parts counted, each image part IMAGE_TOKEN_COST. */
export async function countContentTokens(content: unknown): Promise<number> {
  const { texts, images } = tallyAll([content]);
  const counts = await Promise.all(texts.map(countTokens));
  return counts.reduce((sum, count) => sum + count, images * IMAGE_TOKEN_COST);
}

function knownTotal({ texts, images }: ContentTally): number | undefined {
  let total = images * IMAGE_TOKEN_COST;
  for (const text of texts) {
    const count = peekTokenCount(text);
    if (count === undefined) return undefined;
    total += count;
  }
  return total;
}

function useTally(tally: ContentTally): number {
  const [, rerender] = useReducer((n: number) => n + 1, 0);
  const last = useRef(0);
  const counting = useRef(false);
  const total = knownTotal(tally);
  if (total !== undefined) last.current = total;

  useEffect(() => {
    // One request at a time per caller: a text that changes while it is counted (a streamed
    // answer) is counted again afterwards in its latest form only.
    if (total !== undefined || counting.current) return;
    counting.current = true;
    void Promise.all(tally.texts.map(countTokens)).then(() => {
      counting.current = false;
      rerender();
    });
  });

  return last.current;
}

/** The token count of a text for display; the last known count while a new one is made. */
export function useTokenCount(text: string | null | undefined): number {
  return useTally({ texts: text ? [text] : [], images: 0 });
}

/** The summed token count of message contents for display, as `useTokenCount`. */
export function useContentTokenCount(contents: readonly unknown[]): number {
  return useTally(tallyAll(contents));
}

/** Replaces the counting backend and empties the cache (tests and benchmarks). */
export function setTokenBackendForTests(replacement: CountBackend | null): void {
  backend = replacement;
  cache.clear();
  cachedChars = 0;
  inFlight.clear();
}
