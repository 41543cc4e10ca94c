import { act, fireEvent, screen, waitFor } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import type { ModelEntry } from "@/providers/modelStore";
import { useCanvasFlowStore } from "@/workspace/stores/canvasFlowStore";
import type { CanvasNode } from "@/workspace/stores/types";
import type { Message } from "@/workspace/context/messages";
import { downloadProvider, EMPTY_VIDEO_ANSWER, findImageInput, inlineImageParts, playbackPlan, saveVideo, videoFileName, videoModelGroups, videoRequest } from "./VideoNode";
import { deferred, edge, nodeData as dataOf, open, saved, textNode, typeAndEnter, useMediaTestHooks } from "@/test/mediaNodes";

const GEMINI_FILE = "https://generativelanguage.googleapis.com/v1beta/files/abc:download?alt=media";

function videoNode(id: string, data: Record<string, unknown> = {}): CanvasNode {
  return {
    id,
    type: "video",
    position: { x: 0, y: 0 },
    data: { id, title: "Video Gen", prompt: "", videos: [], model: "veo-2.0-generate-001", status: "idle", ...data },
  } as CanvasNode;
}

const imageNode = (id: string, images: string[]): CanvasNode =>
  ({ id, type: "image", position: { x: 0, y: 400 }, data: { id, title: "I", prompt: "sky", images, model: "m", status: "idle" } }) as CanvasNode;

const nodeData = (id = "n") => dataOf<{ images?: string[]; status?: string; errorMessage?: string; title: string }>(id);

const { state, callsOf } = useMediaTestHooks();

const generate = (prompt: string) => typeAndEnter(/video you want|Refine video prompt/, prompt);

const entry = (id: string, provider: string): ModelEntry => ({ id, name: id, provider, modelId: id, enabled: false });

const imagePart = (url: unknown) => ({ type: "image_url", image_url: { url } });

function stubObjectUrls() {
  const made: Blob[] = [];
  const revoked: string[] = [];
  URL.createObjectURL = vi.fn((blob: Blob) => {
    made.push(blob);
    return `blob:video-${made.length}`;
  });
  URL.revokeObjectURL = vi.fn((url: string) => void revoked.push(url));
  return { made, revoked };
}

describe("the video request", () => {
  it.each([
    { name: "no messages", messages: [], found: null },
    { name: "a text-only context", messages: [{ role: "user", content: "hi" }], found: null },
    {
      name: "the last message's picture",
      messages: [
        { role: "user", content: [imagePart("data:a")] },
        { role: "user", content: [{ type: "text", text: "x" }, imagePart("data:b"), imagePart("data:c")] },
        { role: "user", content: "later text" },
      ],
      found: "data:b",
    },
    {
      name: "an inline picture",
      messages: [{ role: "user", content: [{ type: "text", text: "x" }, { inlineData: { mimeType: "image/jpeg", data: "QUJD" } }] }],
      found: "data:image/jpeg;base64,QUJD",
    },
    {
      name: "an earlier message when the first image part has no url",
      messages: [
        { role: "user", content: [imagePart("data:early")] },
        { role: "user", content: [imagePart(""), imagePart("data:skipped")] },
      ],
      found: "data:early",
    },
    { name: "malformed parts", messages: [{ role: "user", content: [null, 3, { type: "image_url" }] }], found: null },
  ])("finds $name", ({ messages, found }) => {
    expect(findImageInput(messages as Message[])).toBe(found);
  });

  it("counts inline pictures that the shared count does not", () => {
    expect(inlineImageParts([[{ inlineData: {} }, imagePart("data:x"), { type: "text", text: "t", inlineData: {} }], "text"])).toBe(1);
  });

  it.each([
    { model: "veo-2.0-generate-001", models: [], provider: "google" },
    { model: "", models: [], sent: "veo-3.1-generate-preview", provider: "google" },
    { model: "sora-1.0-turbo", models: [], provider: "openai" },
    { model: "my-video", models: [entry("my-video", "openai")], provider: "openai" },
    { model: "nothing-known", models: [], provider: "google" },
  ])("sends $model to $provider", ({ model, models, sent, provider }) => {
    expect(videoRequest(model, models, "", [], "p")).toMatchObject({ model: sent ?? model, provider, aspect_ratio: "16:9", image_url: null });
  });

  it("composes the director notes, the context and the prompt", () => {
    const request = videoRequest("m", [], "cinematic", [{ role: "user", content: "a red car" }], "drives at night");
    expect(request.prompt).toBe("STYLE/DIRECTOR NOTES: cinematic\n\nPREVIOUS CONTEXT:\n[USER]: a red car\n\nVIDEO PROMPT:\ndrives at night");
  });

  it("offers video models of the store, then the built-ins", () => {
    const groups = videoModelGroups([entry("gpt-4o", "openai"), entry("my-veo", "gemini"), entry("sora-x", "openai")]);
    expect(groups.map((group) => [group.provider, group.entries.map((model) => model.id)])).toEqual([
      ["gemini", ["my-veo"]],
      ["openai", ["sora-x", "sora-1.0-turbo"]],
      ["google", ["veo-3.1-generate-preview", "veo-2.0-generate-001"]],
    ]);
  });

  it.each([
    [undefined, { kind: "none" }],
    ["data:video/mp4;base64,AA", { kind: "direct", source: "data:video/mp4;base64,AA" }],
    ["blob:x", { kind: "direct", source: "blob:x" }],
    ["https://cdn.example.invalid/v.mp4", { kind: "direct", source: "https://cdn.example.invalid/v.mp4" }],
    [GEMINI_FILE, { kind: "proxy", url: GEMINI_FILE }],
    ["https://other.invalid/?u=generativelanguage.googleapis.com", { kind: "proxy", url: "https://other.invalid/?u=generativelanguage.googleapis.com" }],
  ])("plays %s as %o", (video, plan) => {
    expect(playbackPlan(video)).toEqual(plan);
  });

  it("fetches through the proxy what lies on a test build's stand-in for the Gemini host", () => {
    const global = window as unknown as Record<string, unknown>;
    global.__ZIRVANTA_TEST_ORIGINS__ = Object.freeze({ gemini: "http://127.0.0.1:4100" });
    try {
      expect(playbackPlan("http://127.0.0.1:4100/v1beta/files/a:download?alt=media").kind).toBe("proxy");
      expect(playbackPlan("http://127.0.0.1:4101/v1beta/files/a:download?alt=media").kind).toBe("direct");
      expect(playbackPlan(GEMINI_FILE).kind).toBe("direct");
    } finally {
      delete global.__ZIRVANTA_TEST_ORIGINS__;
    }
  });

  it("names a download by the time", () => {
    expect(videoFileName(99)).toBe("zirvant-video-99.mp4");
  });
});

describe("generating in the video node", () => {
  it("sends the upstream picture as the start image and plays the answer", async () => {
    state.answer = async (command) => (command === "generate_video" ? "https://cdn.example.invalid/out.mp4" : null);
    open([videoNode("n"), imageNode("i", ["data:image/png;base64,OLD", "data:image/png;base64,NEW"]), textNode("t", "ctx")], [edge("t", "n"), edge("i", "n")]);
    expect(screen.getByText("Img Input")).toBeTruthy();
    await generate("moves");
    await waitFor(() => expect(nodeData().images).toEqual(["https://cdn.example.invalid/out.mp4"]));
    expect(callsOf("generate_video")[0].args).toEqual({
      request: {
        prompt: "PREVIOUS CONTEXT:\n[USER]: ctx\n[USER]: [Context Image] Prompt: sky\n\nVIDEO PROMPT:\nmoves",
        model: "veo-2.0-generate-001",
        provider: "google",
        image_url: "data:image/png;base64,NEW",
        aspect_ratio: "16:9",
      },
    });
    expect(callsOf("generate_title")).toHaveLength(0);
    const player = (await screen.findByTestId("video-player")) as HTMLVideoElement;
    expect(player.getAttribute("src")).toBe("https://cdn.example.invalid/out.mp4");
    expect([player.loop, player.muted, player.autoplay]).toEqual([true, true, true]);
    expect(callsOf("proxy_video")).toHaveLength(0);
  });

  it.each([
    { name: "an empty answer", outcome: async () => "", shown: EMPTY_VIDEO_ANSWER },
    { name: "a rejection text", outcome: async () => Promise.reject("Unsupported video provider: x"), shown: "Unsupported video provider: x" },
    { name: "an error without a message", outcome: async () => Promise.reject({}), shown: "Unknown error occurred" },
    { name: "an address on a host no provider uses", outcome: async () => "http://elsewhere.invalid/v.mp4", shown: 'Video node "n" holds a video address that is not https, blob or a video data URL.' },
  ])("shows $name on the node; Retry clears it and sends nothing", async ({ outcome, shown }) => {
    state.answer = (command) => (command === "generate_video" ? outcome() : Promise.resolve(null));
    open([videoNode("n", { images: ["data:video/mp4;base64,OLD"] })]);
    await generate("go");
    await screen.findByText("Generation Failed");
    expect(screen.getByText(shown)).toBeTruthy();
    expect(nodeData()).toMatchObject({ status: "error", errorMessage: shown, images: ["data:video/mp4;base64,OLD"] });
    const sent = state.bridge.calls.length;
    await act(async () => {
      fireEvent.click(screen.getByText("Retry"));
    });
    expect(nodeData().status).toBe("idle");
    expect(screen.queryByTestId("video-body")).toBeNull();
    expect(state.bridge.calls.length).toBe(sent);
  });

  it("asks an untitled node for a title", async () => {
    state.answer = async (command) => (command === "generate_title" ? "Night Drive" : "data:video/mp4;base64,AA");
    open([videoNode("n", { title: "Untitled" })]);
    await generate("drives");
    await waitFor(() => expect(nodeData().title).toBe("Night Drive"));
    expect(callsOf("generate_title")[0].args).toEqual({ prompt: "Video of drives", model: "gemini-2.0-flash", provider: "gemini" });
  });

  it("drops a result that lands after another canvas was opened", async () => {
    const pending = deferred<unknown>();
    state.answer = (command) => (command === "generate_video" ? pending.promise : Promise.resolve(null));
    open([videoNode("n")]);
    await generate("go");
    act(() => useCanvasFlowStore.setState({ nodes: [videoNode("n")], edges: [], currentCanvasId: "c2" }));
    await act(async () => pending.resolve("https://cdn.example.invalid/late.mp4"));
    expect(nodeData().images).toBeUndefined();
  });
});

describe("playing a video on the Gemini API host", () => {
  it("plays the bytes fetched through the proxy and releases them when the node goes", async () => {
    const urls = stubObjectUrls();
    const fetched = deferred<unknown>();
    state.answer = (command) => (command === "proxy_video" ? fetched.promise : Promise.resolve(null));
    const view = open([videoNode("n", { images: [GEMINI_FILE] })]);
    expect(await screen.findByText("Downloading Securely...")).toBeTruthy();
    expect(callsOf("proxy_video")[0].args).toEqual({ url: GEMINI_FILE, provider: "google" });
    await act(async () => fetched.resolve(new Uint8Array([0, 1, 255])));
    const player = await screen.findByTestId("video-player");
    expect(player.getAttribute("src")).toBe("blob:video-1");
    expect(urls.made[0].type).toBe("video/mp4");
    expect(new Uint8Array(await urls.made[0].arrayBuffer())).toEqual(new Uint8Array([0, 1, 255]));
    view.unmount();
    expect(urls.revoked).toEqual(["blob:video-1"]);
  });

  it("plays the stored address when the proxy refuses it", async () => {
    stubObjectUrls();
    state.answer = (command) => (command === "proxy_video" ? Promise.reject("refused") : Promise.resolve(null));
    open([videoNode("n", { images: [GEMINI_FILE] })]);
    const player = await screen.findByTestId("video-player");
    expect(player.getAttribute("src")).toBe(GEMINI_FILE);
    expect(screen.queryByText("Downloading Securely...")).toBeNull();
  });

  it("drops a proxy answer that comes after the video changed", async () => {
    const urls = stubObjectUrls();
    const fetched = deferred<unknown>();
    state.answer = (command) => (command === "proxy_video" ? fetched.promise : Promise.resolve(null));
    open([videoNode("n", { images: [GEMINI_FILE] })]);
    await screen.findByText("Downloading Securely...");
    act(() =>
      useCanvasFlowStore.getState().setNodes((nodes) =>
        nodes.map((node) => (node.id === "n" ? ({ ...node, data: { ...node.data, images: [GEMINI_FILE, "data:video/mp4;base64,NEW"] } } as CanvasNode) : node)),
      ),
    );
    await act(async () => fetched.resolve(new Uint8Array([1, 2])));
    expect(urls.made).toHaveLength(0);
    expect(screen.getByTestId("video-player").getAttribute("src")).toBe("data:video/mp4;base64,NEW");
  });
});

describe("the media nodes' header glyph", () => {
  it.each([
    { node: videoNode("n"), glyph: "lucide-video", colour: "text-red-500" },
    { node: videoNode("n", { color: "#3b82f6" }), glyph: "lucide-video", colour: "text-white" },
    { node: imageNode("n", []), glyph: "lucide-image", colour: "text-purple-400" },
    { node: { ...imageNode("n", []), data: { ...imageNode("n", []).data, color: "#22c55e" } } as CanvasNode, glyph: "lucide-image", colour: "text-white" },
  ])("shows $glyph in $colour before the title", ({ node, glyph, colour }) => {
    open([node]);
    const title = screen.getByText(String((node.data as { title: string }).title));
    const icon = title.previousElementSibling;
    expect(icon?.classList.contains(glyph)).toBe(true);
    expect(icon?.classList.contains(colour)).toBe(true);
  });
});

describe("saving a video", () => {
  async function saving(source: string, answer: () => Promise<unknown>) {
    state.answer = (command) => (command === "proxy_video" ? answer() : Promise.resolve(null));
    const { clicked, files } = await saved(() => saveVideo(source, "zirvant-video-7.mp4"));
    return { links: clicked.map((link) => [link.getAttribute("href"), link.download, link.target]), saved: files.map(([type, bytes]) => [type, [...bytes]]) };
  }

  it("saves an address of another origin from the bytes the native side fetched, under the video's name", async () => {
    const result = await saving("https://api.openai.com/v1/videos/v/content", async () => new Uint8Array([0, 1, 255]));
    expect(callsOf("proxy_video").map((call) => call.args)).toEqual([{ url: "https://api.openai.com/v1/videos/v/content", provider: "openai" }]);
    expect(result).toEqual({ links: [["blob:app://localhost/1", "zirvant-video-7.mp4", ""]], saved: [["video/mp4", [0, 1, 255]]] });
  });

  it.each([
    { address: "https://api.openai.com/v1/videos/v/content", provider: "openai" },
    { address: "HTTPS://API.OPENAI.COM:443/v1/videos/v/content", provider: "openai" },
    { address: GEMINI_FILE, provider: "google" },
    { address: "http://api.openai.com/v1/videos/v/content", provider: "none" },
    { address: "https://api.openai.com.evil.example/v1/videos/v/content", provider: "none" },
    { address: "https://cdn.example.invalid/v.mp4?next=https://generativelanguage.googleapis.com/", provider: "none" },
    { address: "http://127.0.0.1:4100/v1/videos/v/content", provider: "none" },
    { address: "not an address", provider: "none" },
  ])("asks for $address with the provider $provider", ({ address, provider }) => {
    expect(downloadProvider(address)).toBe(provider);
  });

  it("saves bytes the node already holds without fetching them again", async () => {
    const result = await saving("blob:app://localhost/held", async () => new Uint8Array([9]));
    expect(callsOf("proxy_video")).toHaveLength(0);
    expect(result.links).toEqual([["blob:app://localhost/held", "zirvant-video-7.mp4", ""]]);
  });

  it("tells the user when the video cannot be fetched, and saves nothing", async () => {
    const result = await saving("https://videos.example.invalid/v.mp4", () => Promise.reject("Download failed: Status 404 Not Found"));
    expect(callsOf("proxy_video").map((call) => call.args)).toEqual([{ url: "https://videos.example.invalid/v.mp4", provider: "none" }]);
    expect(result).toEqual({ links: [], saved: [] });
    expect(console.error).toHaveBeenCalledWith("Failed to download video:", "Download failed: Status 404 Not Found");
  });
});
