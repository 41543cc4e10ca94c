import { act, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { useCustomProviderStore, useModelStore } from "@/providers/modelStore";
import { resetStorageForTests } from "@/storage/storage";
import { setTokenBackendForTests } from "@/workspace/context/tokens";
import { useCanvasFlowStore } from "@/workspace/stores/canvasFlowStore";
import type { CanvasNode } from "@/workspace/stores/types";
import type { Message } from "@/workspace/context/messages";
import { installFakeBridge, removeFakeBridge, type FakeBridge } from "@/test/fakeBridge";
import { Canvas, open, textNode } from "@/test/flowCanvas";
import { fillJsdomGaps } from "@/test/jsdomGaps";
import { setFlushSchedulerForTests, STREAM_COMPLETE, STREAM_TOKEN } from "./chatStreams";
import { BUILT_IN_PERSONAS, usePersonaStore } from "./personaStore";
import "@/test/registrations";

function chatNode(id: string, messages: Message[], model = "gpt-x"): CanvasNode {
  return { id, type: "chat", position: { x: 0, y: 0 }, data: { id, title: "Untitled", model, messages } } as CanvasNode;
}

function chatData(id = "n") {
  return useCanvasFlowStore.getState().nodes.find((node) => node.id === id)!.data as {
    messages: Message[];
    status?: string;
    errorMessage?: string;
    title: string;
  };
}

let bridge: FakeBridge;
let answer: (command: string, args: Record<string, unknown>) => Promise<unknown>;

beforeAll(fillJsdomGaps);

beforeEach(() => {
  setTokenBackendForTests(async (texts) => texts.map((text) => text.length));
  setFlushSchedulerForTests((flush) => {
    queueMicrotask(flush);
    return () => {};
  });
  resetStorageForTests();
  usePersonaStore.setState({ personas: BUILT_IN_PERSONAS.map((persona) => ({ ...persona })) });
  useModelStore.setState({ models: [{ id: "gpt-x", name: "GPT X", provider: "openai", modelId: "gpt-x-2", enabled: true }] });
  useCustomProviderStore.setState({ providers: [] });
  answer = async () => null;
  bridge = installFakeBridge((command, args) => answer(command, args));
});

afterEach(() => {
  setFlushSchedulerForTests(null);
  setTokenBackendForTests(null);
  removeFakeBridge();
  vi.restoreAllMocks();
});

async function ask(question: string) {
  const box = screen.getByPlaceholderText(/^Ask a question/);
  fireEvent.change(box, { target: { value: question } });
  await act(async () => {
    fireEvent.keyDown(box, { key: "Enter" });
  });
}

const streamCalls = () => bridge.calls.filter((call) => call.command === "stream_text");
const titleCalls = () => bridge.calls.filter((call) => call.command === "generate_title_with_target");

describe("sending from the chat node", () => {
  it.each([
    {
      name: "a first question, untrimmed",
      history: [] as Message[],
      upstream: false,
      question: "  why?  ",
      expected: [{ role: "user", content: "  why?  " }],
    },
    {
      name: "upstream text before the history",
      history: [
        { role: "user", content: "q1" },
        { role: "assistant", content: "a1" },
      ],
      upstream: true,
      question: "q2",
      expected: [
        { role: "user", content: "context text" },
        { role: "user", content: "q1" },
        { role: "assistant", content: "a1" },
        { role: "user", content: "q2" },
      ],
    },
  ])("sends $name", async ({ history, upstream, question, expected }) => {
    const nodes = [chatNode("n", history), ...(upstream ? [textNode("t", "context text")] : [])];
    open(nodes, upstream ? [{ id: "e", source: "t", target: "n" }] : []);
    await ask(question);
    await waitFor(() => expect(streamCalls()).toHaveLength(1));
    const { args } = streamCalls()[0];
    expect(args).toMatchObject({ messages: expected, model: "gpt-x-2", target: { providerId: "openai", modelId: "gpt-x-2" } });
    expect(typeof args.streamId).toBe("string");
    expect(chatData().messages.slice(-2)).toEqual([
      { role: "user", content: question },
      { role: "assistant", content: "" },
    ]);
    expect(titleCalls()).toHaveLength(history.length === 0 ? 1 : 0);
  });

  it("puts the chosen persona first, without storing it", async () => {
    open([chatNode("n", [])]);
    const user = (await import("@testing-library/user-event")).default.setup();
    await user.click(screen.getByLabelText("Persona"));
    await user.click(await screen.findByRole("option", { name: "Quentin Hale" }));
    await ask("hello");
    await waitFor(() => expect(streamCalls()).toHaveLength(1));
    expect((streamCalls()[0].args.messages as Message[])[0]).toEqual({ role: "system", content: BUILT_IN_PERSONAS[1].prompt });
    expect(chatData().messages.every((message) => message.role !== "system")).toBe(true);
  });

  it("streams the answer in, titles the chat, and empties the box typed in meanwhile; saves the canvas at the send and at the end", async () => {
    answer = async (command) => (command === "generate_title_with_target" ? "Why Skies Are Blue" : new Promise(() => {}));
    open([chatNode("n", [])]);
    const setItem = vi.spyOn(Storage.prototype, "setItem");
    const saves = () => setItem.mock.calls.filter(([key]) => key === "flow-data-c1").map(([, value]) => JSON.parse(value).nodes[0].data);
    await ask("why is the sky blue");
    await waitFor(() => expect(streamCalls()).toHaveLength(1));
    const streamId = String(streamCalls()[0].args.streamId);
    await waitFor(() => expect(bridge.listeners(STREAM_TOKEN)).toBe(1));
    // The title comes while the answer streams: it waits for the answer's save.
    await waitFor(() => expect(chatData().title).toBe("Why Skies Are Blue"));
    expect(saves()).toEqual([
      expect.objectContaining({ title: "Untitled", messages: [{ role: "user", content: "why is the sky blue" }, { role: "assistant", content: "" }] }),
    ]);
    fireEvent.change(screen.getByPlaceholderText(/^Ask a question/), { target: { value: "typed while streaming" } });
    await act(async () => {
      bridge.emit(STREAM_TOKEN, streamId, "Rayleigh ");
      bridge.emit(STREAM_TOKEN, streamId, "**scattering**");
      bridge.emit(STREAM_COMPLETE, streamId, null);
    });
    expect(saves()).toHaveLength(2);
    expect(saves()[1]).toMatchObject({ title: "Why Skies Are Blue", messages: [{ content: "why is the sky blue" }, { content: "Rayleigh **scattering**" }] });
    expect(chatData()).toMatchObject({ title: "Why Skies Are Blue" });
    expect(chatData().messages[1].content).toBe("Rayleigh **scattering**");
    expect(screen.getByText("scattering").tagName).toBe("STRONG");
    expect(screen.getByPlaceholderText(/^Ask a question/)).toHaveValue("");
  });

  it.each([
    ["a text", "Provider request failed (401): bad key", "Provider request failed (401): bad key"],
    ["an error object", new Error("network down"), "network down"],
    ["anything else", { code: 1 }, "Unknown error occurred"],
  ])("on a rejected call with %s: removes the turn, shows the error, gives the question back; Retry clears it", async (_case, failure, shown) => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    answer = async (command) => {
      if (command === "stream_text") throw failure;
      return null;
    };
    const history: Message[] = [
      { role: "user", content: "q1" },
      { role: "assistant", content: "a1" },
    ];
    open([chatNode("n", history)]);
    await ask("q2");
    await waitFor(() => expect(chatData().status).toBe("error"));
    expect(chatData()).toMatchObject({ messages: history, errorMessage: shown });
    expect(screen.getByText("Generation Failed")).toBeInTheDocument();
    expect(screen.getByText(shown)).toBeInTheDocument();
    expect(screen.getByPlaceholderText(/^Ask a question/)).toHaveValue("q2");
    fireEvent.click(screen.getByText("Retry"));
    expect(chatData().status).toBe("idle");
    expect("errorMessage" in chatData()).toBe(false);
    expect(streamCalls()).toHaveLength(1);
  });

  it("with a deleted model marks the node and sends nothing; without a model uses the fallback", async () => {
    open([chatNode("n", [], "gone-model"), { ...chatNode("m", [], ""), position: { x: 600, y: 0 } }]);
    const boxes = screen.getAllByPlaceholderText(/^Ask a question/);
    fireEvent.change(boxes[0], { target: { value: "hi" } });
    await act(async () => fireEvent.keyDown(boxes[0], { key: "Enter" }));
    expect(chatData("n")).toMatchObject({ status: "error", errorMessage: "The selected provider or model is no longer configured.", messages: [] });
    expect(boxes[0]).toHaveValue("hi");
    expect(streamCalls()).toHaveLength(0);

    fireEvent.change(boxes[1], { target: { value: "hi" } });
    await act(async () => fireEvent.keyDown(boxes[1], { key: "Enter" }));
    await waitFor(() => expect(streamCalls()).toHaveLength(1));
    expect(streamCalls()[0].args).toMatchObject({ model: "gemini-2.0-flash", target: { providerId: "gemini", modelId: "gemini-2.0-flash" } });
  });

  it("writes what has gathered when it unmounts mid-stream, and the stream goes on to its end", async () => {
    setFlushSchedulerForTests(() => () => {});
    answer = async (command) => (command === "stream_text" ? new Promise(() => {}) : null);
    useCanvasFlowStore.setState({ nodes: [chatNode("n", [])], edges: [], currentCanvasId: "c1" });
    const { unmount } = render(<Canvas />);
    await ask("q");
    await waitFor(() => expect(streamCalls()).toHaveLength(1));
    const streamId = String(streamCalls()[0].args.streamId);
    await waitFor(() => expect(bridge.listeners(STREAM_TOKEN)).toBe(1));
    bridge.emit(STREAM_TOKEN, streamId, "before ");
    expect(chatData().messages[1].content).toBe("");
    unmount();
    expect(chatData().messages[1].content).toBe("before ");
    bridge.emit(STREAM_TOKEN, streamId, "after");
    bridge.emit(STREAM_COMPLETE, streamId, null);
    expect(chatData().messages[1].content).toBe("before after");
    expect(bridge.listeners(STREAM_TOKEN)).toBe(0);
  });

  it("ignores a blank question", async () => {
    open([chatNode("n", [])]);
    await ask("   \n ");
    expect(chatData().messages).toEqual([]);
    expect(streamCalls()).toHaveLength(0);
  });
});
