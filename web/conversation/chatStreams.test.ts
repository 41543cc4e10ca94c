import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { resetStorageForTests } from "@/storage/storage";
import { useCanvasFlowStore } from "@/workspace/stores/canvasFlowStore";
import type { CanvasNode } from "@/workspace/stores/types";
import type { Message } from "@/workspace/context/messages";
import { installFakeBridge, removeFakeBridge, type FakeBridge } from "@/test/fakeBridge";
import {
  frameScheduler,
  holdStreamEvents,
  localChatBody,
  setFlushSchedulerForTests,
  streamChatAnswer,
  STREAM_COMPLETE,
  STREAM_TOKEN,
  useChatStreams,
} from "./chatStreams";
import { appendToLastAssistant } from "./chatMutations";
import "@/test/registrations";

// Flushes happen only when the test says a frame has passed.
let frames: Array<() => void> = [];
function nextFrame() {
  const due = frames;
  frames = [];
  due.forEach((flush) => flush());
}

function chat(id: string): CanvasNode {
  return {
    id,
    type: "chat",
    position: { x: 0, y: 0 },
    data: { id, title: "Untitled", model: "m", messages: [{ role: "user", content: "q" }, { role: "assistant", content: "" }] },
  } as CanvasNode;
}

function answerOf(id: string): unknown {
  const node = useCanvasFlowStore.getState().nodes.find((candidate) => candidate.id === id);
  const messages = (node?.data as { messages: Message[] }).messages;
  return messages[messages.length - 1].content;
}

/** A stream_text that waits until the test ends it; its args are kept per stream id. */
function pendingStreams() {
  const streams = new Map<string, { resolve: (value: unknown) => void; reject: (error: unknown) => void }>();
  const script = (command: string, args: Record<string, unknown>) =>
    command === "stream_text"
      ? new Promise((resolve, reject) => streams.set(String(args.streamId), { resolve, reject }))
      : Promise.resolve(null);
  return { streams, script };
}

const hosted = { providerId: "openai", modelId: "gpt-x" };
const flushAll = () => new Promise((resolve) => setTimeout(resolve, 0));

let bridge: FakeBridge;
// The real append, watched: how many writes a stream makes.
vi.mock("./chatMutations", async (importOriginal) => {
  const actual = await importOriginal<typeof import("./chatMutations")>();
  return { ...actual, appendToLastAssistant: vi.fn(actual.appendToLastAssistant) };
});
const appends = vi.mocked(appendToLastAssistant);

beforeEach(() => {
  frames = [];
  setFlushSchedulerForTests((flush) => {
    frames.push(flush);
    return () => (frames = frames.filter((candidate) => candidate !== flush));
  });
  resetStorageForTests();
  useCanvasFlowStore.setState({ nodes: [chat("a"), chat("b")], edges: [], currentCanvasId: "c1" });
  appends.mockClear();
});

afterEach(() => {
  setFlushSchedulerForTests(null);
  removeFakeBridge();
  vi.restoreAllMocks();
});

describe("hosted answers", () => {
  it("gather pieces into one write per frame, keep the exact text, and save the canvas once at the end", async () => {
    const { streams, script } = pendingStreams();
    bridge = installFakeBridge(script);
    const setItem = vi.spyOn(Storage.prototype, "setItem");
    const done = streamChatAnswer({ nodeId: "a", messages: [], target: hosted });
    await flushAll();
    const [streamId] = streams.keys();
    const pieces = Array.from({ length: 40 }, (_, i) => `p${i} é `);
    pieces.slice(0, 25).forEach((piece) => bridge.emit(STREAM_TOKEN, streamId, piece));
    bridge.emit(STREAM_TOKEN, streamId, "");
    nextFrame();
    pieces.slice(25).forEach((piece) => bridge.emit(STREAM_TOKEN, streamId, piece));
    expect(setItem.mock.calls.filter(([key]) => key === "flow-data-c1")).toHaveLength(0);
    // Not waiting for a frame: the end writes what has gathered first.
    bridge.emit(STREAM_COMPLETE, streamId, null);
    streams.get(streamId)!.resolve(null);
    await done;
    expect(answerOf("a")).toBe(pieces.join(""));
    expect(appends).toHaveBeenCalledTimes(2);
    expect(setItem.mock.calls.filter(([key]) => key === "flow-data-c1")).toHaveLength(1);
    expect(useChatStreams.getState().streaming).toEqual({});
  });

  it("keep two answers apart: each node gets only its own pieces, one end ends only its stream", async () => {
    const { streams, script } = pendingStreams();
    bridge = installFakeBridge(script);
    const completed: string[] = [];
    const doneA = streamChatAnswer({ nodeId: "a", messages: [], target: hosted, onComplete: () => completed.push("a") });
    const doneB = streamChatAnswer({ nodeId: "b", messages: [], target: hosted, onComplete: () => completed.push("b") });
    await flushAll();
    const [idA, idB] = streams.keys();
    expect(bridge.calls.filter((call) => call.command === "stream_text").map((call) => call.args.streamId)).toEqual([idA, idB]);
    bridge.emit(STREAM_TOKEN, idA, "A1 ");
    bridge.emit(STREAM_TOKEN, idB, "B1 ");
    bridge.emit(STREAM_TOKEN, undefined, "nobody's ");
    bridge.emit(STREAM_TOKEN, idA, "A2");
    bridge.emit(STREAM_COMPLETE, idA, null);
    streams.get(idA)!.resolve(null);
    await doneA;
    expect(completed).toEqual(["a"]);
    expect(useChatStreams.getState().streaming).toEqual({ b: idB });
    bridge.emit(STREAM_TOKEN, idB, "B2");
    bridge.emit(STREAM_TOKEN, idA, "late A");
    bridge.emit(STREAM_COMPLETE, idB, null);
    streams.get(idB)!.resolve(null);
    await doneB;
    expect([answerOf("a"), answerOf("b")]).toEqual(["A1 A2", "B1 B2"]);
    expect(completed).toEqual(["a", "b"]);
  });

  it("end when stream_text answers though no stream-complete came", async () => {
    const { streams, script } = pendingStreams();
    bridge = installFakeBridge(script);
    const onComplete = vi.fn();
    const done = streamChatAnswer({ nodeId: "a", messages: [], target: hosted, onComplete });
    await flushAll();
    const [streamId] = streams.keys();
    bridge.emit(STREAM_TOKEN, streamId, "only this");
    streams.get(streamId)!.resolve(null);
    await done;
    expect(answerOf("a")).toBe("only this");
    expect(onComplete).toHaveBeenCalledTimes(1);
    expect(useChatStreams.getState().streaming).toEqual({});
  });

  it("reject with the failure after writing the pieces before it, and do not complete", async () => {
    const { streams, script } = pendingStreams();
    bridge = installFakeBridge(script);
    vi.spyOn(console, "error").mockImplementation(() => {});
    const onComplete = vi.fn();
    const done = streamChatAnswer({ nodeId: "a", messages: [], target: hosted, onComplete });
    await flushAll();
    const [streamId] = streams.keys();
    bridge.emit(STREAM_TOKEN, streamId, "partial");
    streams.get(streamId)!.reject("OpenAI Error: broken");
    await expect(done).rejects.toBe("OpenAI Error: broken");
    expect(answerOf("a")).toBe("partial");
    expect(onComplete).not.toHaveBeenCalled();
    expect(useChatStreams.getState().streaming).toEqual({});
  });

  it("do not land in a canvas opened while they streamed", async () => {
    const { streams, script } = pendingStreams();
    bridge = installFakeBridge(script);
    const done = streamChatAnswer({ nodeId: "a", messages: [], target: hosted });
    await flushAll();
    const [streamId] = streams.keys();
    useCanvasFlowStore.setState({ currentCanvasId: "c2" });
    bridge.emit(STREAM_TOKEN, streamId, "stray");
    bridge.emit(STREAM_COMPLETE, streamId, null);
    streams.get(streamId)!.resolve(null);
    await done;
    expect(answerOf("a")).toBe("");
  });
});

describe("the event subscription", () => {
  it("is made once for every holder and ended with the last; one that completes late is ended at once", async () => {
    bridge = installFakeBridge(() => Promise.resolve(null));
    const releaseA = holdStreamEvents();
    const releaseB = holdStreamEvents();
    await flushAll();
    expect([bridge.listeners(STREAM_TOKEN), bridge.listeners(STREAM_COMPLETE)]).toEqual([1, 1]);
    releaseA();
    expect(bridge.listeners(STREAM_TOKEN)).toBe(1);
    releaseB();
    expect([bridge.listeners(STREAM_TOKEN), bridge.listeners(STREAM_COMPLETE)]).toEqual([0, 0]);

    bridge.holdListens();
    const releaseLate = holdStreamEvents();
    releaseLate();
    bridge.releaseListens();
    await flushAll();
    expect([bridge.listeners(STREAM_TOKEN), bridge.listeners(STREAM_COMPLETE)]).toEqual([0, 0]);
  });
});

function chunkedBody(chunks: Uint8Array[]): ReadableStream<Uint8Array> {
  return new ReadableStream({
    start(controller) {
      chunks.forEach((chunk) => controller.enqueue(chunk));
      controller.close();
    },
  });
}

const bytes = (text: string) => new TextEncoder().encode(text);

describe("local server answers", () => {
  beforeEach(() => {
    bridge = installFakeBridge(() => Promise.resolve(null));
  });

  const line = (content: string) => `${JSON.stringify({ message: { role: "assistant", content } })}\n`;
  const whole = bytes(line("Grüße ") + "not json\n\n" + line("aus Köln") + JSON.stringify({ done: true }) + "\n");
  const splitAt = (at: number[]) => at.map((start, i) => whole.slice(start, at[i + 1] ?? whole.length));
  // "ü" is two bytes: cutting between them must still decode it once.
  const insideU = whole.indexOf(0xc3) + 1;

  it.each([
    ["one chunk", [0]],
    ["a line split across chunks", [0, 10, 30]],
    ["a character split across chunks", [0, insideU]],
    ["byte by byte", Array.from(whole, (_, i) => i)],
  ])("read %s", async (_case, cuts) => {
    const fetchMock = vi.fn(async (_url: string, _init: RequestInit) => new Response(chunkedBody(splitAt(cuts as number[])), { status: 200 }));
    vi.stubGlobal("fetch", fetchMock);
    localStorage.setItem("ollama_url", "http://127.0.0.1:9999");
    const messages: Message[] = [{ role: "user", content: [{ type: "text", text: "hi" }] }];
    await streamChatAnswer({ nodeId: "a", messages, target: { providerId: "ollama", modelId: "llama3" } });
    expect(answerOf("a")).toBe("Grüße aus Köln");
    expect(fetchMock).toHaveBeenCalledWith("http://127.0.0.1:9999/api/chat", {
      method: "POST",
      headers: { "Content-Type": "application/json" },
      body: '{"model":"llama3","messages":[{"role":"user","content":[{"type":"text","text":"hi"}]}],"stream":true}',
    });
    vi.unstubAllGlobals();
  });

  it.each([
    ["an error status with the server's text", () => new Response('{"error":"model \\"x\\" not found"}', { status: 404 }), 'model "x" not found'],
    ["an error status without JSON", () => new Response("oops", { status: 500, statusText: "Internal Server Error" }), "The local model server answered 500 Internal Server Error"],
    ["an error line inside the stream", () => new Response(chunkedBody([bytes(line("half ") + '{"error":"out of memory"}\n')])), "out of memory"],
  ])("fail on %s", async (_case, respond, text) => {
    vi.stubGlobal("fetch", vi.fn(async () => respond()));
    vi.spyOn(console, "error").mockImplementation(() => {});
    await expect(streamChatAnswer({ nodeId: "a", messages: [], target: { providerId: "ollama", modelId: "x" } })).rejects.toThrow(text);
    vi.unstubAllGlobals();
  });

  it("stop at a line that grows past 16 MiB: the pieces before it stay, the body is cancelled", async () => {
    // A body that would go on for 64 MiB without ending its second line, made as it is read.
    const chunk = new Uint8Array(1024 * 1024).fill(0x78);
    let pulled = 0;
    let cancelled = false;
    const endless = new ReadableStream<Uint8Array>({
      pull(controller) {
        pulled++;
        if (pulled === 1) controller.enqueue(bytes(line("half ") + '{"message":{"content":"'));
        else if (pulled > 64) controller.close();
        else controller.enqueue(chunk);
      },
      cancel() {
        cancelled = true;
      },
    });
    vi.stubGlobal("fetch", vi.fn(async () => new Response(endless)));
    vi.spyOn(console, "error").mockImplementation(() => {});
    const answer = streamChatAnswer({ nodeId: "a", messages: [], target: { providerId: "ollama", modelId: "x" } });
    await expect(answer).rejects.toThrow("The local model server sent a line longer than 16 MiB; the rest was not read.");
    expect(answerOf("a")).toBe("half ");
    expect(cancelled).toBe(true);
    expect(pulled).toBeLessThan(20);
    vi.unstubAllGlobals();
  });

  it("post to the default address when none is stored", async () => {
    const fetchMock = vi.fn(async (_url: string, _init: RequestInit) => new Response(chunkedBody([]), { status: 200 }));
    vi.stubGlobal("fetch", fetchMock);
    await streamChatAnswer({ nodeId: "a", messages: [], target: { providerId: "ollama", modelId: "x" } });
    expect(fetchMock.mock.calls[0][0]).toBe("http://localhost:11434/api/chat");
    expect(localChatBody([], "x")).toBe('{"model":"x","messages":[],"stream":true}');
    vi.unstubAllGlobals();
  });
});

describe("the frame scheduler", () => {
  let frameCallbacks: Map<number, FrameRequestCallback>;
  let visibility: DocumentVisibilityState;

  beforeEach(() => {
    vi.useFakeTimers();
    frameCallbacks = new Map();
    let next = 0;
    vi.stubGlobal("requestAnimationFrame", (callback: FrameRequestCallback) => {
      frameCallbacks.set(++next, callback);
      return next;
    });
    vi.stubGlobal("cancelAnimationFrame", (id: number) => frameCallbacks.delete(id));
    visibility = "visible";
    vi.spyOn(document, "visibilityState", "get").mockImplementation(() => visibility);
  });

  afterEach(() => {
    vi.useRealTimers();
    vi.unstubAllGlobals();
  });

  const drawFrame = () => {
    const due = [...frameCallbacks.values()];
    frameCallbacks.clear();
    due.forEach((callback) => callback(0));
  };

  it.each([
    // [window, what happens, flushes after 1 s before the frame, flushes once the frame is drawn]
    ["a visible window slow to draw waits for its frame", () => {}, 0, 1],
    ["a hidden window writes after 100 ms", () => (visibility = "hidden"), 1, 1],
    ["a window hidden while it waits writes soon after", () => setTimeout(() => (visibility = "hidden"), 500), 1, 1],
  ])("%s, and writes once", (_case, meanwhile, beforeFrame, afterFrame) => {
    const flush = vi.fn();
    meanwhile();
    frameScheduler(flush);
    vi.advanceTimersByTime(1000);
    expect(flush).toHaveBeenCalledTimes(beforeFrame);
    drawFrame();
    vi.advanceTimersByTime(1000);
    expect(flush).toHaveBeenCalledTimes(afterFrame);
  });

  it("writes nothing once cancelled", () => {
    const flush = vi.fn();
    frameScheduler(flush)();
    visibility = "hidden";
    vi.advanceTimersByTime(1000);
    drawFrame();
    expect(flush).not.toHaveBeenCalled();
  });
});
