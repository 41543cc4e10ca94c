import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { useCustomProviderStore, useModelStore } from "@/providers/modelStore";
import { resetStorageForTests } from "@/storage/storage";
import { useCanvasFlowStore } from "@/workspace/stores/canvasFlowStore";
import type { CanvasNode } from "@/workspace/stores/types";
import type { Message } from "@/workspace/context/messages";
import { installFakeBridge, removeFakeBridge } from "@/test/fakeBridge";
import { setFlushSchedulerForTests, useChatStreams } from "./chatStreams";
import { LOCAL_FAILURE_MARK, sendChatTurn, UNRESOLVED_MODEL, type ChatTurn, type TurnFailureRule } from "./chatTurn";
import "@/test/registrations";

const HISTORY: Message[] = [{ role: "user", content: "q1" }, { role: "assistant", content: "a1" }];

function chat(model: string): CanvasNode {
  return { id: "a", type: "chat", position: { x: 0, y: 0 }, data: { id: "a", title: "T", model, messages: HISTORY } } as CanvasNode;
}

const dataOf = () => useCanvasFlowStore.getState().nodes[0].data as { messages: Message[]; status?: string; errorMessage?: string };

function turn(extra: Partial<ChatTurn> = {}): ChatTurn {
  return { nodeId: "a", question: "q2", persona: [], upstream: [], onFailure: "rollBack", onSent: () => {}, onComplete: () => {}, ...extra };
}

beforeEach(() => {
  setFlushSchedulerForTests((flush) => {
    queueMicrotask(flush);
    return () => {};
  });
  resetStorageForTests();
  useModelStore.setState({
    models: [
      { id: "gpt-x", name: "GPT X", provider: "openai", modelId: "gpt-x", enabled: true },
      { id: "llama3", name: "llama3", provider: "ollama", modelId: "llama3", enabled: true },
    ],
  });
  useCustomProviderStore.setState({ providers: [] });
  // A hosted answer fails after its first piece is in; so does the local server's.
  installFakeBridge(async (command) => {
    if (command === "stream_text") throw "Provider request failed (500): down";
    return null;
  });
  vi.stubGlobal("fetch", vi.fn(async () => new Response('{"message":{"content":"partial"}}\n{"error":"out of memory"}\n')));
});

afterEach(() => {
  setFlushSchedulerForTests(null);
  removeFakeBridge();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

describe("a failed turn", () => {
  it.each<[TurnFailureRule, string, string, Message[], string]>([
    ["rollBack", "gpt-x", "Provider request failed (500): down", HISTORY, "Chat generation failed:"],
    ["rollBack", "llama3", "out of memory", HISTORY, "Chat generation failed:"],
    ["keep", "gpt-x", "Provider request failed (500): down", [...HISTORY, { role: "user", content: "q2" }, { role: "assistant", content: "" }], "Sidebar chat failed:"],
    ["keep", "llama3", "out of memory", [...HISTORY, { role: "user", content: "q2" }, { role: "assistant", content: `partial${LOCAL_FAILURE_MARK}` }], "Sidebar chat failed:"],
  ])("under %s on %s: the failure on the node, and the messages it leaves", async (rule, model, text, messages, logged) => {
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    useCanvasFlowStore.setState({ nodes: [chat(model)], edges: [], currentCanvasId: "c1" });
    const onSent = vi.fn();
    const onComplete = vi.fn();
    expect(await sendChatTurn(turn({ onFailure: rule, onSent, onComplete }))).toBe("failed");
    expect(dataOf()).toMatchObject({ status: "error", errorMessage: text, messages });
    expect(error).toHaveBeenCalledWith(logged, expect.anything());
    expect(onSent).toHaveBeenCalledTimes(1);
    expect(onComplete).not.toHaveBeenCalled();
  });
});

describe("a turn that is not sent", () => {
  it.each<[string, () => void, ChatTurn, string | undefined]>([
    ["a blank question", () => {}, turn({ question: "  \n" }), undefined],
    ["an answer still streaming", () => useChatStreams.setState({ streaming: { a: "s1" } }), turn(), undefined],
    ["a model no longer configured", () => useModelStore.setState({ models: [] }), turn(), UNRESOLVED_MODEL],
  ])("%s: nothing appended, nothing asked", async (_case, arrange, request, errorMessage) => {
    useCanvasFlowStore.setState({ nodes: [chat("gpt-x")], edges: [], currentCanvasId: "c1" });
    arrange();
    const onSent = vi.fn();
    expect(await sendChatTurn({ ...request, onSent })).toBe("skipped");
    expect(dataOf().messages).toEqual(HISTORY);
    expect(dataOf().errorMessage).toBe(errorMessage);
    expect(onSent).not.toHaveBeenCalled();
    expect(fetch).not.toHaveBeenCalled();
    useChatStreams.setState({ streaming: {} });
  });
});
