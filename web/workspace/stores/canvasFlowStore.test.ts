import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { KEY, open, store, stored, useCanvasStoreTestHooks } from "@/test/canvasStore";
import { COALESCE_MS, connectNodes, isCanvasOpen } from "./canvasFlowStore";
import { useSettingsStore } from "./settingsStore";
import type { CanvasEdge, CanvasNode } from "./types";
import "@/test/registrations";

vi.mock("uuid", () => ({ v4: () => "u-1" }));

useCanvasStoreTestHooks();

describe("node records", () => {
  it.each([
    ["chat", '{"id":"u-1","type":"chat","position":{"x":10,"y":20},"data":{"id":"u-1","title":"Untitled","messages":[],"model":"gemini-2.0-flash"},"style":{"width":384,"height":397}}'],
    ["image", '{"id":"u-1","type":"image","position":{"x":10,"y":20},"data":{"id":"u-1","title":"Image Gen","prompt":"","images":[],"model":"gemini-2.5-flash-image","status":"idle"},"style":{"width":384,"height":397}}'],
    ["text", '{"id":"u-1","type":"text","position":{"x":10,"y":20},"data":{"id":"u-1","title":"Text Prompt","text":""},"style":{"width":384,"height":248}}'],
    ["video", '{"id":"u-1","type":"video","position":{"x":10,"y":20},"data":{"id":"u-1","title":"Video Gen","prompt":"","videos":[],"model":"veo-2.0-generate-001","status":"idle"},"style":{"width":384,"height":397}}'],
    ["file", '{"id":"u-1","type":"file","position":{"x":10,"y":20},"data":{"id":"u-1","title":"File","label":""},"style":{"width":320,"height":220}}'],
  ] as const)("a new %s node stores exactly its record", (type, record) => {
    open();
    expect(store().addNode(type, 10, 20)).toBe("u-1");
    expect(stored()).toBe(`{"nodes":[${record}],"edges":[]}`);
  });

  it("gives a chat node the fallback model when the default model is empty", () => {
    useSettingsStore.setState({ defaultModelId: "" });
    open();
    store().addChatNode(0, 0);
    expect(store().nodes[0].data).toMatchObject({ model: "gemini-2.5-flash" });
    useSettingsStore.setState({ defaultModelId: "gemini-2.0-flash" });
  });

  it("makes one pulse edge per direction, with the library's id", () => {
    let edges: CanvasEdge[] = [];
    edges = connectNodes(edges, { source: "a", target: "b" }, { animated: false });
    edges = connectNodes(edges, { source: "a", target: "b" }, { animated: false });
    edges = connectNodes(edges, { source: "b", target: "a" });
    expect(edges).toEqual([
      { id: "xy-edge__a-b", source: "a", target: "b", type: "pulse", animated: false },
      { id: "xy-edge__b-a", source: "b", target: "a", type: "pulse" },
    ]);
  });
});

describe("actions", () => {
  const text: CanvasNode = { id: "t", type: "text", position: { x: 0, y: 0 }, data: { id: "t", title: "T", text: "x" } };

  it("writes nothing before a canvas is loaded", () => {
    store().addNode("text", 1, 2);
    expect(store().nodes).toHaveLength(1);
    expect(localStorage.length).toBe(0);
  });

  it("loads a canvas without stored data as empty and creates the entry at the first action", () => {
    open();
    expect(store()).toMatchObject({ nodes: [], edges: [], currentCanvasId: "c1" });
    expect(stored()).toBeNull();
    store().setEdges([]);
    expect(stored()).toBe('{"nodes":[],"edges":[]}');
  });

  it("an updater that returns the lists it was given writes nothing and keeps the state", () => {
    open();
    store().setNodes([text]);
    const before = store();
    const setItem = vi.spyOn(Storage.prototype, "setItem");
    store().setNodes((nodes) => nodes);
    store().setEdges((edges) => edges);
    expect(setItem).not.toHaveBeenCalled();
    expect(store()).toBe(before);
    store().setNodes((nodes) => [...nodes]);
    expect(setItem).toHaveBeenCalledTimes(1);
  });

  it.each([
    ["not JSON", "{oops"],
    ["null", "null"],
    ["lists missing", '{"nodes":{}}'],
    ["a null node", '{"nodes":[null],"edges":[]}'],
  ])("loads %s as an empty canvas with the log", (_case, text) => {
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    localStorage.setItem(KEY, text);
    open();
    expect(store()).toMatchObject({ nodes: [], edges: [], currentCanvasId: "c1" });
    expect(error).toHaveBeenCalledWith("Corrupt save file", expect.anything());
    expect(stored()).toBe(text);
  });

  it("sets the title of any node type", () => {
    open();
    store().setNodes([text]);
    store().updateNodeTitle("t", "New");
    expect(store().nodes[0].data.title).toBe("New");
  });

  it("knows which canvas is open", () => {
    open("c1");
    expect(isCanvasOpen("c1")).toBe(true);
    open("c2");
    expect(isCanvasOpen("c1")).toBe(false);
    expect(isCanvasOpen(null)).toBe(false);
  });
});

describe("coalesced writes", () => {
  beforeEach(() => {
    vi.useFakeTimers();
    open();
    store().setNodes([
      { id: "n", type: "chat", position: { x: 0, y: 0 }, data: { id: "n", title: "t", messages: [{ role: "assistant", content: "" }], model: "m" } },
    ]);
  });

  it("writes drag steps once, and any other action at once with them", () => {
    const setItem = vi.spyOn(Storage.prototype, "setItem");
    const move = (x: number) => (nodes: CanvasNode[]) => nodes.map((node) => ({ ...node, position: { x, y: 0 } }));
    store().setNodes(move(5), { coalesce: true });
    store().setNodes(move(9), { coalesce: true });
    store().updateNodeTitle("n", "T");
    expect(setItem).toHaveBeenCalledTimes(1);
    expect(JSON.parse(stored()!).nodes[0]).toMatchObject({ position: { x: 9 }, data: { title: "T" } });
    vi.advanceTimersByTime(COALESCE_MS);
    expect(setItem).toHaveBeenCalledTimes(1);
  });
});

describe("a stored canvas the view cannot wholly draw", () => {
  const ORIGINS = "__ZIRVANTA_TEST_ORIGINS__";
  const VEO = "http://127.0.0.1:4101/v1beta/files/op1:download?alt=media";
  const SORA = "http://127.0.0.1:4100/v1/videos/video_1/content";
  const at = (id: string, type: string, data: Record<string, unknown>) => ({ id, type, position: { x: 0, y: 0 }, data: { id, title: id, ...data } });
  const good = [
    at("chat", "chat", { messages: [{ role: "user", content: "q" }, { role: "assistant", content: "a" }], model: "m" }),
    at("image", "image", { prompt: "p", images: ["data:image/png;base64,AA=="], model: "m", status: "idle" }),
    at("veo", "video", { prompt: "p", videos: [], images: [VEO], model: "veo-2.0-generate-001", status: "idle" }),
    at("sora", "video", { prompt: "p", videos: [], images: [SORA], model: "sora-1.0-turbo", status: "idle" }),
    at("text", "text", { text: "t" }),
    at("file", "file", { label: "", file: { name: "a.txt", mimeType: "text/plain", dataUri: "data:text/plain;base64,aGk=", sizeBytes: 2 } }),
  ];
  const goodEdges = [{ id: "e1", source: "text", target: "chat", type: "pulse" }];

  beforeEach(() => {
    (window as unknown as Record<string, unknown>)[ORIGINS] = Object.freeze({ openai: "http://127.0.0.1:4100", gemini: "http://127.0.0.1:4101" });
    vi.spyOn(console, "error").mockImplementation(() => {});
  });
  afterEach(() => {
    delete (window as unknown as Record<string, unknown>)[ORIGINS];
  });

  it.each<[string, unknown]>([
    ["a video from a host no provider uses", at("bad", "video", { images: ["http://elsewhere.test/v.mp4"] })],
    ["a picture that is a script address", at("bad", "image", { images: ["javascript:alert(1)"] })],
    ["a file that is not a data URL", at("bad", "file", { file: { dataUri: "https://x" } })],
    ["messages that are not a list", at("bad", "chat", { messages: "hi" })],
    ["no numeric position", { ...at("bad", "text", {}), position: { x: "1" } }],
    ["an id another node has", at("text", "text", { text: "second" })],
    ["no id", { type: "text", position: { x: 0, y: 0 } }],
    ["not an object", 7],
  ])("opens with every good node when one holds %s, and every save writes that one back unchanged", (_case, broken) => {
    const edgeToBroken = { id: "e2", source: "chat", target: "bad", type: "pulse" };
    localStorage.setItem(KEY, JSON.stringify({ nodes: [...good, broken], edges: [...goodEdges, edgeToBroken] }));
    open();
    expect(store().nodes.map((node) => node.id)).toEqual(good.map((node) => node.id));
    // An edge to the node set apart is not drawn; one to no node at all stays as before.
    const setApart = (broken as { id?: unknown }).id === "bad";
    expect(store().edges).toEqual(setApart ? goodEdges : [...goodEdges, edgeToBroken]);
    expect(store().unshown.nodes).toEqual([broken]);
    expect(console.error).toHaveBeenCalledWith("Corrupt save file", expect.anything());

    store().addNode("text", 5, 5);
    const saved = JSON.parse(stored()!);
    expect(saved.nodes).toHaveLength(good.length + 2);
    expect(saved.nodes).toContainEqual(broken);
    expect(saved.edges).toContainEqual(edgeToBroken);
    for (const node of good) expect(saved.nodes).toContainEqual(node);

    // Opened again, it is the same canvas with the same node set apart.
    open("c2");
    open();
    expect(store().nodes).toHaveLength(good.length + 1);
    expect(store().unshown.nodes).toEqual([broken]);
  });

  it("keeps an entry that is not a canvas aside at the next action and tells of it until the user discards it", () => {
    localStorage.setItem(KEY, "{oops");
    open();
    store().addNode("text", 1, 2);
    expect(JSON.parse(stored()!).nodes).toHaveLength(1);
    expect(localStorage.getItem("unreadable-flow-data-c1")).toBe("{oops");
    open("c2");
    open();
    expect(store().unreadable).toEqual({ text: "{oops", keptAside: true });
    expect(store().nodes).toHaveLength(1);
    store().discardUnreadable();
    expect(localStorage.getItem("unreadable-flow-data-c1")).toBeNull();
    expect(store().unreadable).toBeNull();
  });

  it("writes nothing of the canvas while an unreadable entry finds no room to be kept aside", () => {
    localStorage.setItem(KEY, "[1,");
    const setItem = Storage.prototype.setItem;
    vi.spyOn(Storage.prototype, "setItem").mockImplementation(function (this: Storage, key: string, value: string) {
      if (key.startsWith("unreadable-")) throw new DOMException("full", "QuotaExceededError");
      setItem.call(this, key, value);
    });
    open();
    expect(store().unreadable).toEqual({ text: "[1,", keptAside: false });
    store().addNode("text", 1, 2);
    expect(stored()).toBe("[1,");
    store().discardUnreadable();
    expect(JSON.parse(stored()!).nodes).toHaveLength(1);
  });
});
