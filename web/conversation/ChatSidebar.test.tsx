import { act, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { useCustomProviderStore, useModelStore } from "@/providers/modelStore";
import { resetStorageForTests } from "@/storage/storage";
import { useCanvasFlowStore } from "@/workspace/stores/canvasFlowStore";
import type { CanvasNode } from "@/workspace/stores/types";
import type { Message } from "@/workspace/context/messages";
import { installFakeBridge, removeFakeBridge, type FakeBridge } from "@/test/fakeBridge";
import { setFlushSchedulerForTests, STREAM_COMPLETE, STREAM_TOKEN } from "./chatStreams";
import { ChatSidebar, SIDEBAR_FIRST_SHOWN } from "./ChatSidebar";
import { BUILT_IN_PERSONAS, usePersonaStore } from "./personaStore";
import "@/test/registrations";

function chat(id: string, selected: boolean, extra: Record<string, unknown> = {}): CanvasNode {
  return {
    id,
    type: "chat",
    selected,
    position: { x: 0, y: 0 },
    data: { id, title: `Chat ${id}`, model: "gpt-x", messages: [{ role: "user", content: `${id} q1` }, { role: "assistant", content: `${id} a1` }], ...extra },
  } as CanvasNode;
}

const messagesOf = (id: string) =>
  (useCanvasFlowStore.getState().nodes.find((node) => node.id === id)!.data as { messages: Message[] }).messages;
const dataOf = (id: string) => useCanvasFlowStore.getState().nodes.find((node) => node.id === id)!.data as Record<string, unknown>;

let bridge: FakeBridge;
let answer: (command: string) => Promise<unknown>;

beforeEach(() => {
  setFlushSchedulerForTests((flush) => {
    queueMicrotask(flush);
    return () => {};
  });
  resetStorageForTests();
  usePersonaStore.setState({ personas: BUILT_IN_PERSONAS.map((persona) => ({ ...persona })) });
  useModelStore.setState({ models: [{ id: "gpt-x", name: "GPT X", provider: "openai", modelId: "gpt-x", enabled: true }] });
  useCustomProviderStore.setState({ providers: [] });
  answer = async (command) => (command === "stream_text" ? new Promise(() => {}) : null);
  bridge = installFakeBridge((command) => answer(command));
});

afterEach(() => {
  setFlushSchedulerForTests(null);
  removeFakeBridge();
  vi.restoreAllMocks();
});

async function ask(question: string) {
  const box = screen.getByPlaceholderText("Ask a question...");
  fireEvent.change(box, { target: { value: question } });
  await act(async () => fireEvent.keyDown(box, { key: "Enter" }));
}

const streamCalls = () => bridge.calls.filter((call) => call.command === "stream_text");

describe("ChatSidebar", () => {
  it("sends the chat's own persona and history without upstream context, and writes the answer into the chat it was asked in", async () => {
    useCanvasFlowStore.setState({
      nodes: [chat("a", true, { personaId: "default-1" }), chat("b", false), { id: "t", type: "text", position: { x: 0, y: 0 }, data: { id: "t", title: "T", text: "ctx" } } as CanvasNode],
      edges: [{ id: "e", source: "t", target: "a" }],
      currentCanvasId: "c1",
    });
    render(<ChatSidebar />);
    expect(screen.getByText("Chat a")).toBeInTheDocument();
    await ask("follow up");
    await waitFor(() => expect(streamCalls()).toHaveLength(1));
    expect(streamCalls()[0].args.messages).toEqual([
      { role: "system", content: BUILT_IN_PERSONAS[0].prompt },
      { role: "user", content: "a q1" },
      { role: "assistant", content: "a a1" },
      { role: "user", content: "follow up" },
    ]);
    const streamId = String(streamCalls()[0].args.streamId);
    await waitFor(() => expect(bridge.listeners(STREAM_TOKEN)).toBe(1));

    // The selection moves to another chat mid-answer: the rest still goes to the first one.
    await act(async () => {
      bridge.emit(STREAM_TOKEN, streamId, "part one, ");
      useCanvasFlowStore.setState((state) => ({ nodes: state.nodes.map((node) => ({ ...node, selected: node.id === "b" })) }));
    });
    expect(screen.getByText("Chat b")).toBeInTheDocument();
    await act(async () => {
      bridge.emit(STREAM_TOKEN, streamId, "part two");
      bridge.emit(STREAM_COMPLETE, streamId, null);
    });
    expect(messagesOf("a").at(-1)).toEqual({ role: "assistant", content: "part one, part two" });
    expect(messagesOf("b")).toHaveLength(2);
  });

  it("shows a rejected call on the chat and keeps the question and the empty answer", async () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    answer = async (command) => {
      if (command === "stream_text") throw "Provider request failed (500): down";
      return null;
    };
    useCanvasFlowStore.setState({ nodes: [chat("a", true)], edges: [], currentCanvasId: "c1" });
    render(<ChatSidebar />);
    await ask("q2");
    await waitFor(() => expect(dataOf("a").status).toBe("error"));
    expect(dataOf("a").errorMessage).toBe("Provider request failed (500): down");
    expect(messagesOf("a").slice(-2)).toEqual([
      { role: "user", content: "q2" },
      { role: "assistant", content: "" },
    ]);
  });

  it("keeps a failed local server answer with the error mark after it", async () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    useModelStore.setState({ models: [{ id: "llama3", name: "llama3", provider: "ollama", modelId: "llama3", enabled: true }] });
    vi.stubGlobal("fetch", vi.fn(async () => new Response('{"message":{"content":"half"}}\n{"error":"model crashed"}\n')));
    useCanvasFlowStore.setState({ nodes: [chat("a", true, { model: "llama3" })], edges: [], currentCanvasId: "c1" });
    render(<ChatSidebar />);
    await ask("q2");
    await waitFor(() => expect(dataOf("a").status).toBe("error"));
    expect(dataOf("a").errorMessage).toBe("model crashed");
    expect(messagesOf("a").slice(-2)).toEqual([
      { role: "user", content: "q2" },
      { role: "assistant", content: "half\n[Error connecting to Ollama]" },
    ]);
    vi.unstubAllGlobals();
  });

  it("shows a long conversation's last messages at once and then all of it, in order", async () => {
    const count = SIDEBAR_FIRST_SHOWN * 4 + 3;
    const messages = Array.from({ length: count }, (_, i) => ({ role: i % 2 === 0 ? "user" : "assistant", content: `message ${i}` }));
    useCanvasFlowStore.setState({ nodes: [chat("a", true, { messages })], edges: [], currentCanvasId: "c1" });
    const { container } = render(<ChatSidebar />);
    const shown = () => [...container.querySelectorAll("[data-role]")].map((item) => item.textContent);
    expect(shown()).toEqual(messages.slice(-SIDEBAR_FIRST_SHOWN).map((message) => message.content));
    await waitFor(() => expect(shown()).toEqual(messages.map((message) => message.content)));
  });

  it("removes the chat and its edges at once", () => {
    useCanvasFlowStore.setState({
      nodes: [chat("a", true), chat("b", false)],
      edges: [{ id: "e", source: "b", target: "a" }],
      currentCanvasId: "c1",
    });
    render(<ChatSidebar />);
    fireEvent.click(screen.getByRole("button", { name: "Remove chat" }));
    expect(useCanvasFlowStore.getState().nodes.map((node) => node.id)).toEqual(["b"]);
    expect(useCanvasFlowStore.getState().edges).toEqual([]);
    expect(screen.queryByText("Chat a")).not.toBeInTheDocument();
  });
});
