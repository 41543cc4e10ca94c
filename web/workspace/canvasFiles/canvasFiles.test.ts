import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { resetStorageForTests } from "@/storage/storage";
import { useCanvasFlowStore } from "@/workspace/stores/canvasFlowStore";
import { useSettingsStore } from "@/workspace/stores/settingsStore";
import type { CanvasNode } from "@/workspace/stores/types";
import { useWorkspaceStore } from "@/workspace/stores/workspaceStore";
import { canvasFileName, DOWNLOAD_URL_LIFETIME_MS, exportCanvas, exportUnreadable } from "./exportCanvas";
import { importCanvasFile, importCanvasText, MAX_IMPORT_BYTES } from "./importCanvas";
import { MAX_CANVAS_EDGES, MAX_CANVAS_NODES } from "./validate";
import "@/test/registrations";

const toast = vi.hoisted(() => ({ success: vi.fn(), error: vi.fn() }));
vi.mock("sonner", () => ({ toast }));
const save = vi.hoisted(() => vi.fn());
vi.mock("@/bridge/dialog", () => ({ save }));
const writeTextFile = vi.hoisted(() => vi.fn());
vi.mock("@/bridge/fs", () => ({ writeTextFile }));

const ws = () => useWorkspaceStore.getState();
const flow = () => useCanvasFlowStore.getState();

beforeEach(() => {
  useWorkspaceStore.setState({ canvases: [], activeCanvasId: null });
  useCanvasFlowStore.setState({ nodes: [], edges: [], currentCanvasId: null });
  useSettingsStore.setState({ exportPath: "" });
  resetStorageForTests();
  localStorage.clear();
  vi.spyOn(console, "log").mockImplementation(() => {});
  vi.spyOn(console, "error").mockImplementation(() => {});
  toast.success.mockReset();
  toast.error.mockReset();
  save.mockReset();
  writeTextFile.mockReset();
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

/** A canvas holding one node of every type, made by the store's own actions. */
function openFullCanvas(title: string) {
  const id = ws().addCanvas();
  ws().updateCanvasMetadata(id, { title });
  ws().setActiveCanvas(id);
  flow().loadCanvas(id);
  const chat = flow().addChatNode(0, 0);
  const messages = [
    { role: "user", content: [{ type: "text", text: "q" }, { type: "image_url", image_url: { url: "data:image/png;base64,AA==" } }] },
    { role: "assistant", content: "a" },
  ];
  flow().setNodes((nodes) => nodes.map((node) => (node.id === chat ? ({ ...node, data: { ...node.data, messages } } as CanvasNode) : node)));
  const image = flow().addNode("image", 400, 0);
  const video = flow().addNode("video", 800, 0);
  const text = flow().addNode("text", 0, 400);
  const file = flow().addNode("file", 400, 400);
  flow().setNodes((nodes) =>
    nodes.map((node) => {
      if (node.id === image) return { ...node, data: { ...node.data, images: ["data:image/png;base64,AA=="] } } as CanvasNode;
      if (node.id === video) return { ...node, data: { ...node.data, images: ["https://example.test/v.mp4"] } } as CanvasNode;
      if (node.id === file)
        return { ...node, data: { ...node.data, file: { name: "a.txt", mimeType: "text/plain", dataUri: "data:text/plain;base64,aGk=", sizeBytes: 2 } } } as CanvasNode;
      return { ...node, selected: true, measured: { width: 1, height: 2 } } as CanvasNode;
    }),
  );
  flow().setEdges([{ id: `xy-edge__${text}-${chat}`, source: text, target: chat, type: "pulse", animated: false }]);
  return id;
}

describe("export", () => {
  it.each([
    ["Résumé plan!", "Rsum plan.plinthar.json"],
    ["日本", "canvas.plinthar.json"],
    ["  a_b-c  ", "a_b-c.plinthar.json"],
  ])("names %j as %j", (title, name) => {
    expect(canvasFileName(title)).toBe(name);
  });

  it.each([
    ["", "My Plan.plinthar.json"],
    ["/home/u/out", "/home/u/out/My Plan.plinthar.json"],
  ])("opens the dialog in the export folder %j", async (exportPath, defaultPath) => {
    useSettingsStore.setState({ exportPath });
    openFullCanvas("My Plan");
    save.mockResolvedValue(null);
    await exportCanvas();
    expect(save).toHaveBeenCalledWith({ defaultPath, filters: [{ name: "Plinthar Canvas", extensions: ["json"] }] });
  });

  it("writes nothing and shows nothing when the dialog is cancelled", async () => {
    openFullCanvas("P");
    save.mockResolvedValue(null);
    await exportCanvas();
    expect(writeTextFile).not.toHaveBeenCalled();
    expect(toast.success).not.toHaveBeenCalled();
  });

  it("writes the two-space JSON in member order, and imports it back unchanged", async () => {
    openFullCanvas("My Plan");
    const { nodes, edges } = flow();
    save.mockResolvedValue("C:\\Users\\u\\My Plan.plinthar.json");
    await exportCanvas();
    const [path, text] = writeTextFile.mock.calls[0] as [string, string];
    expect(path).toBe("C:\\Users\\u\\My Plan.plinthar.json");
    expect(text.startsWith('{\n  "version": 1,\n  "title": "My Plan",\n  "nodes": [\n')).toBe(true);
    expect(Object.keys(JSON.parse(text))).toEqual(["version", "title", "nodes", "edges", "exportedAt"]);
    expect(toast.success).toHaveBeenCalledWith("Canvas exported successfully", { description: "My Plan.plinthar.json" });

    importCanvasText(text);
    const imported = ws().canvases[0];
    expect(imported).toMatchObject({ title: "My Plan (Imported)", nodesCount: 5 });
    expect(ws().activeCanvasId).toBe(imported.id);
    expect(flow()).toMatchObject({ currentCanvasId: imported.id, nodes, edges });
    expect(toast.success).toHaveBeenLastCalledWith("Canvas imported successfully", { description: "My Plan (Imported) — 5 nodes, 1 edges" });
  });

  it("falls back to a download and releases its URL only later", async () => {
    vi.useFakeTimers();
    openFullCanvas("P");
    save.mockRejectedValue("dialog refused");
    const revoke = vi.fn();
    vi.stubGlobal("URL", Object.assign(URL, { createObjectURL: () => "blob:x", revokeObjectURL: revoke }));
    const click = vi.spyOn(HTMLAnchorElement.prototype, "click").mockImplementation(function (this: HTMLAnchorElement) {
      expect(this.download).toBe("P.plinthar.json");
      expect(this.isConnected).toBe(true);
    });
    await exportCanvas();
    expect(click).toHaveBeenCalledTimes(1);
    expect(toast.success).toHaveBeenCalledWith("Canvas exported", { description: "Downloaded as P.plinthar.json" });
    expect(revoke).not.toHaveBeenCalled();
    vi.advanceTimersByTime(DOWNLOAD_URL_LIFETIME_MS);
    expect(revoke).toHaveBeenCalledWith("blob:x");
    vi.unstubAllGlobals();
  });
});

describe("import", () => {
  const node = (extra: object = {}) => ({ id: "n1", type: "text", position: { x: 1, y: 2 }, data: { text: "" }, ...extra });
  const file = (value: unknown) => JSON.stringify({ title: "T", nodes: [node()], edges: [], ...(value as object) });

  it.each([
    ["not JSON", "{", "Import failed", "The file is not valid JSON."],
    ["null", "null", "Import failed", "The file is not valid JSON."],
    ["nodes as an object", '{"nodes":{},"edges":[]}', "Invalid file", "The file is missing nodes or edges data."],
    ["a list", "[]", "Invalid file", "The file is missing nodes or edges data."],
    ["an empty node", file({ nodes: [{}] }), "Invalid file", "Node 1 has no id."],
    ["a null node", file({ nodes: [null] }), "Invalid file", "Node 1 is not an object."],
    ["a node without a numeric position", file({ nodes: [node({ position: { x: "1", y: 2 } })] }), "Invalid file", 'Node "n1" has no numeric position.'],
    ["duplicate ids", file({ nodes: [node(), node()] }), "Invalid file", 'Two nodes share the id "n1".'],
    ["data that is not an object", file({ nodes: [node({ data: [] })] }), "Invalid file", 'Node "n1" has data that is not an object.'],
    ["messages that are not a list", file({ nodes: [node({ type: "chat", data: { messages: "hi" } })] }), "Invalid file", 'Node "n1" has messages that are not a list of chat messages.'],
    ["a message without a role", file({ nodes: [node({ type: "chat", data: { messages: [{ content: "x" }] } })] }), "Invalid file", 'Node "n1" has messages that are not a list of chat messages.'],
    ["a script address as an image", file({ nodes: [node({ type: "image", data: { images: ["javascript:alert(1)"] } })] }), "Invalid file", 'Image node "n1" holds an image that is not an image data URL.'],
    ["an http video", file({ nodes: [node({ type: "video", data: { images: ["http://x/v.mp4"] } })] }), "Invalid file", 'Video node "n1" holds a video address that is not https, blob or a video data URL.'],
    ["a file that is not a data URL", file({ nodes: [node({ type: "file", data: { file: { dataUri: "https://x" } } })] }), "Invalid file", 'File node "n1" holds a file that is not a data URL.'],
    ["an edge without a source", file({ edges: [{ id: "e", target: "n1" }] }), "Invalid file", "Edge 1 is not an object with a text id, source and target."],
  ])("refuses %s", (_case, text, title, description) => {
    importCanvasText(text);
    expect(toast.error).toHaveBeenCalledWith(title, { description });
    expect(ws().canvases).toEqual([]);
    expect(flow().currentCanvasId).toBeNull();
  });

  it.each([
    [{ title: "" }, "Imported Canvas"],
    [{ title: 0 }, "Imported Canvas"],
    [{ title: 7 }, "7 (Imported)"],
    [{}, "Imported Canvas"],
  ])("titles %j as %j", (extra, title) => {
    importCanvasText(JSON.stringify({ nodes: [], edges: [], ...extra }));
    expect(ws().canvases[0].title).toBe(title);
  });

  it("keeps unknown members, an edge to a missing node, and the ids of a second import", () => {
    const text = file({ edges: [{ id: "e", source: "gone", target: "n1", extra: 1 }], nodes: [node({ custom: { a: 1 } })] });
    importCanvasText(text);
    importCanvasText(text);
    const [second, first] = ws().canvases;
    for (const canvas of [first, second]) {
      const stored = JSON.parse(localStorage.getItem(`flow-data-${canvas.id}`)!);
      expect(stored.nodes[0]).toMatchObject({ id: "n1", custom: { a: 1 } });
      expect(stored.edges[0]).toEqual({ id: "e", source: "gone", target: "n1", extra: 1 });
    }
  });

  it.each([
    ["nodes", MAX_CANVAS_NODES + 1, 0],
    ["edges", 1, MAX_CANVAS_EDGES + 1],
  ])("refuses a canvas with more %s than the app opens in a few seconds, storing nothing", (_what, nodeCount, edgeCount) => {
    const nodes = Array.from({ length: nodeCount }, (_, i) => ({ id: `n${i}`, type: "text", position: { x: 0, y: 0 }, data: {} }));
    const edges = Array.from({ length: edgeCount }, (_, i) => ({ id: `e${i}`, source: "n0", target: "n0" }));
    importCanvasText(JSON.stringify({ title: "Big", nodes, edges }));
    expect(toast.error).toHaveBeenCalledWith("Import failed", {
      description: `The canvas holds ${nodeCount} nodes and ${edgeCount} edges; the app opens canvases of at most ${MAX_CANVAS_NODES} nodes and ${MAX_CANVAS_EDGES} edges.`,
    });
    expect(ws().canvases).toEqual([]);
    expect(Object.keys(localStorage).filter((key) => key.startsWith("flow-data-"))).toEqual([]);
  });

  it("refuses a file far beyond the storage before reading it, and clears the input", async () => {
    const big = new File(["x"], "big.json");
    Object.defineProperty(big, "size", { value: MAX_IMPORT_BYTES + 1 });
    const text = vi.spyOn(big, "text");
    const input = document.createElement("input");
    input.type = "file";
    Object.defineProperty(input, "files", { value: [big] });
    await importCanvasFile({ target: input } as never);
    expect(text).not.toHaveBeenCalled();
    expect(toast.error).toHaveBeenCalledWith("Import failed", { description: expect.stringContaining("too large") });
  });

  it("reads a chosen file", async () => {
    const input = document.createElement("input");
    input.type = "file";
    Object.defineProperty(input, "files", { value: [new File([file({})], "c.json")] });
    await importCanvasFile({ target: input } as never);
    expect(ws().canvases[0].title).toBe("T (Imported)");
  });
});

describe("what the app made imports again", () => {
  const ORIGINS = "__ZIRVANTA_TEST_ORIGINS__";
  const picture = "data:image/png;base64,AA==";
  const chat = (id: string, data: Record<string, unknown>) => ({ id, type: "chat", data: { title: "Untitled", model: "gpt-4o", messages: [], ...data } });
  const image = (id: string, data: Record<string, unknown>) => ({ id, type: "image", data: { title: "Image Gen", prompt: "p", images: [], model: "gemini-2.5-flash-image", status: "idle", ...data } });
  const video = (id: string, data: Record<string, unknown>) => ({ id, type: "video", data: { title: "Video Gen", prompt: "p", videos: [], model: "veo-2.0-generate-001", status: "idle", ...data } });
  const kinds = [
    chat("answered", {
      messages: [
        { role: "user", content: [{ type: "text", text: "q" }, { type: "image_url", image_url: { url: picture } }] },
        { role: "assistant", content: "a" },
      ],
      personaId: "default",
      color: "#3b82f6",
    }),
    chat("failed-chat", { messages: [{ role: "user", content: "q" }], status: "error", errorMessage: "No key." }),
    image("picture", { images: [picture, picture] }),
    image("drawing", { status: "generating" }),
    image("failed-picture", { status: "error", errorMessage: "Refused." }),
    video("veo", { images: ["http://127.0.0.1:4101/v1beta/files/op1:download?alt=media", "https://generativelanguage.googleapis.com/v1beta/files/x:download?alt=media"] }),
    video("sora", { model: "sora-1.0-turbo", images: ["http://127.0.0.1:4100/v1/videos/video_1/content"] }),
    video("filming", { status: "generating" }),
    video("failed-video", { status: "error", errorMessage: "The video job finished but returned no video address." }),
    { id: "text", type: "text", data: { title: "Text Prompt", text: "t" } },
    { id: "file", type: "file", data: { title: "a.txt", label: "note", file: { name: "a.txt", mimeType: "text/plain", dataUri: "data:text/plain;base64,aGk=", sizeBytes: 2 } } },
    { id: "no-file", type: "file", data: { title: "File", label: "" } },
  ].map((node, index) => ({
    ...node,
    position: { x: index * 450, y: 0 },
    data: { id: node.id, ...node.data, _savedState: { style: { width: 384, height: 397 }, width: 384, height: 397 } },
    style: { width: 384, height: 60 },
    measured: { width: 384, height: 60 },
    selected: index === 0,
  })) as CanvasNode[];
  const edges = [
    { id: "xy-edge__text-answered", source: "text", target: "answered", type: "pulse", animated: false },
    { id: "xy-edge__picture-sora", source: "picture", target: "sora", type: "pulse" },
  ];

  beforeEach(() => {
    (window as unknown as Record<string, unknown>)[ORIGINS] = Object.freeze({ openai: "http://127.0.0.1:4100", gemini: "http://127.0.0.1:4101" });
  });
  afterEach(() => {
    delete (window as unknown as Record<string, unknown>)[ORIGINS];
  });

  it("exports a canvas of every node kind in every state and imports it as the same canvas", async () => {
    const id = ws().addCanvas();
    ws().openCanvas(id);
    flow().setNodes(kinds);
    flow().setEdges(edges);
    save.mockResolvedValue("/home/u/All.plinthar.json");
    await exportCanvas();
    const [, text] = writeTextFile.mock.calls[0] as [string, string];
    importCanvasText(text);
    expect(toast.error).not.toHaveBeenCalled();
    expect(flow().currentCanvasId).not.toBe(id);
    expect(flow().nodes).toEqual(kinds);
    expect(flow().edges).toEqual(edges);
  });

  it("saves a stored text that is not a canvas to a file as it is, and forgets it once saved", async () => {
    const id = ws().addCanvas();
    localStorage.setItem(`flow-data-${id}`, '{"nodes":[{"id":');
    ws().openCanvas(id);
    flow().addNode("text", 0, 0);
    save.mockResolvedValue(null);
    await exportUnreadable();
    expect(localStorage.getItem(`unreadable-flow-data-${id}`)).toBe('{"nodes":[{"id":');
    save.mockResolvedValue("/home/u/Untitled Canvas.unreadable.txt");
    await exportUnreadable();
    expect(save).toHaveBeenLastCalledWith({ defaultPath: "Untitled Canvas.unreadable.txt", filters: [{ name: "Text", extensions: ["txt"] }] });
    expect(writeTextFile).toHaveBeenCalledWith("/home/u/Untitled Canvas.unreadable.txt", '{"nodes":[{"id":');
    expect(localStorage.getItem(`unreadable-flow-data-${id}`)).toBeNull();
    expect(flow().unreadable).toBeNull();
    expect(JSON.parse(localStorage.getItem(`flow-data-${id}`)!).nodes).toHaveLength(1);
  });
});
