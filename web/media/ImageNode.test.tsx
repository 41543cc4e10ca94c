import { act, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import type { ModelEntry } from "@/providers/modelStore";
import { useCanvasFlowStore } from "@/workspace/stores/canvasFlowStore";
import type { CanvasNode } from "@/workspace/stores/types";
import type { Message } from "@/workspace/context/messages";
import { imageFileName, imageModelGroups, imageRequest } from "./ImageNode";
import { saveSource, wantsTitle } from "./mediaGeneration";
import { Canvas, deferred, edge, nodeData as dataOf, open, saved, textNode, typeAndEnter, useMediaTestHooks } from "@/test/mediaNodes";

const entry = (id: string, provider: string, name = id): ModelEntry => ({ id, name, provider, modelId: id, enabled: false });

function imageNode(id: string, data: Record<string, unknown> = {}): CanvasNode {
  return {
    id,
    type: "image",
    position: { x: 0, y: 0 },
    data: { id, title: "Image Gen", prompt: "", images: [], model: "gemini-2.5-flash-image", status: "idle", ...data },
  } as CanvasNode;
}

const nodeData = (id = "n") => dataOf<{ images: string[]; status?: string; errorMessage?: string; title: string; prompt: string }>(id);

const { state, callsOf } = useMediaTestHooks();

const generate = (prompt: string) => typeAndEnter(/prompt to generate image|Describe the image/, prompt);

describe("the image request", () => {
  const upstream: Message[] = [
    { role: "user", content: "a red car" },
    {
      role: "user",
      content: [
        { type: "text", text: "[Context Image] Prompt: sky" },
        { type: "image_url", image_url: { url: "data:image/png;base64,AA" } },
      ],
    },
  ];
  it.each([
    { name: "the typed text alone", persona: "", upstream: [], typed: "a cat", prompt: "IMAGE PROMPT:\na cat" },
    { name: "a persona", persona: "noir", upstream: [], typed: " x ", prompt: "STYLE/PERSONA: noir\n\nIMAGE PROMPT:\n x " },
    {
      name: "upstream text and image in order",
      persona: "noir",
      upstream,
      typed: "go",
      prompt: "STYLE/PERSONA: noir\n\nPREVIOUS CONTEXT:\n[USER]: a red car\n[USER]: [Context Image] Prompt: sky\n\nIMAGE PROMPT:\ngo",
    },
  ])("composes $name", ({ persona, upstream: messages, typed, prompt }) => {
    expect(imageRequest("dall-e-2", [], persona, messages as Message[], typed).prompt).toBe(prompt);
  });

  it.each([
    { model: "", models: [], sent: "dall-e-3", provider: "openai" },
    { model: "gemini-2.5-flash-image", models: [], sent: "gemini-2.5-flash-image", provider: "gemini" },
    { model: "unknown-model", models: [], sent: "unknown-model", provider: "openai" },
    { model: "llama-vision", models: [entry("llama-vision", "groq")], sent: "llama-vision", provider: "groq" },
    { model: "dall-e-3", models: [entry("dall-e-3", "azure")], sent: "dall-e-3", provider: "azure" },
  ])("sends model $sent to $provider for the model '$model'", ({ model, models, sent, provider }) => {
    expect(imageRequest(model, models, "", [], "p")).toMatchObject({ model: sent, provider });
  });

  it("offers store entries first, then the missing built-ins, grouped by provider", () => {
    const groups = imageModelGroups([entry("gpt-4o", "openai"), entry("llama-vision", "groq", "Llama Vision"), entry("dall-e-2", "openai", "D2")]);
    expect(groups.map((group) => [group.provider, group.entries.map((model) => model.id)])).toEqual([
      ["groq", ["llama-vision"]],
      ["openai", ["dall-e-2", "dall-e-3"]],
      ["stability", ["stable-diffusion-xl"]],
      ["gemini", ["gemini-2.5-flash-image"]],
    ]);
  });

  it.each([
    [undefined, true],
    [null, true],
    ["", true],
    ["Untitled", true],
    ["Image Gen", false],
    ["untitled", false],
  ])("title %s asks for a title: %s", (title, asks) => {
    expect(wantsTitle(title)).toBe(asks);
  });

  it("names a download by the time", () => {
    expect(imageFileName(1234)).toBe("generated-1234.png");
  });
});

describe("saving a shown file", () => {
  it.each([
    { source: "data:image/png;base64,AAEC/w==", href: "blob:app://localhost/1", target: "", file: ["image/png", [0, 1, 2, 255]] },
    { source: "data:text/plain,a%20b", href: "blob:app://localhost/1", target: "", file: ["text/plain", [97, 32, 98]] },
    { source: "blob:app://localhost/abc", href: "blob:app://localhost/abc", target: "", file: undefined },
    { source: "https://example.invalid/v.mp4", href: "https://example.invalid/v.mp4", target: "_blank", file: undefined },
  ])("saves $source from $href, target '$target'", async ({ source, href, target, file }) => {
    const { clicked, files } = await saved(() => saveSource(source, "f.png"));
    expect(clicked).toHaveLength(1);
    expect(clicked[0].href).toBe(href);
    expect(clicked[0].download).toBe("f.png");
    expect(clicked[0].target).toBe(target);
    expect(clicked[0].isConnected).toBe(false);
    expect(files.map(([type, bytes]) => [type, Array.from(bytes)])).toEqual(file ? [file] : []);
  });

  it.each([null, "data:image/png;base64,%%%", "data:image/png;base64"])("saves nothing and goes nowhere for %s", async (source) => {
    const { clicked } = await saved(() => saveSource(source, "f.png"));
    expect(clicked).toEqual([]);
  });
});

describe("generating in the image node", () => {
  it("sends the composed request, shows the picture and keeps the typed text", async () => {
    state.answer = async (command) => (command === "generate_image" ? "data:image/png;base64,QUJD" : null);
    open([imageNode("n"), textNode("t", "context text")], [edge("t", "n")]);
    await generate("a cat");
    await waitFor(() => expect(nodeData().images).toEqual(["data:image/png;base64,QUJD"]));
    expect(callsOf("generate_image")[0].args).toEqual({
      request: { prompt: "PREVIOUS CONTEXT:\n[USER]: context text\n\nIMAGE PROMPT:\na cat", model: "gemini-2.5-flash-image", provider: "gemini" },
    });
    expect(nodeData()).toMatchObject({ status: "idle", prompt: "a cat" });
    expect(callsOf("generate_title")).toHaveLength(0);
    expect(screen.getByAltText("Generated AI").getAttribute("src")).toBe("data:image/png;base64,QUJD");
    expect((screen.getByPlaceholderText("Describe the image you want...") as HTMLTextAreaElement).value).toBe("a cat");
  });

  it("asks an untitled node for a title from the prompt", async () => {
    state.answer = async (command) => (command === "generate_title" ? "Cat Picture" : "data:image/png;base64,AA");
    open([imageNode("n", { title: "Untitled" })]);
    await generate("a cat");
    await waitFor(() => expect(nodeData().title).toBe("Cat Picture"));
    expect(callsOf("generate_title")[0].args).toEqual({ prompt: "Image of a cat", model: "gemini-2.0-flash", provider: "gemini" });
  });

  it.each([
    { name: "a text", failure: "OpenAI Error: quota", shown: "OpenAI Error: quota" },
    { name: "an error with a message", failure: new Error("boom"), shown: "boom" },
    { name: "an object without a message", failure: { code: 1 }, shown: "Unknown error occurred" },
  ])("shows a rejection that is $name, and Retry clears it without sending", async ({ failure, shown }) => {
    state.answer = async () => {
      throw failure;
    };
    open([imageNode("n", { images: ["data:image/png;base64,OLD"] })]);
    await generate("a cat");
    await screen.findByText("Generation Failed");
    expect(screen.getByText(shown)).toBeTruthy();
    expect(nodeData()).toMatchObject({ status: "error", errorMessage: shown, images: ["data:image/png;base64,OLD"] });
    const sent = state.bridge.calls.length;
    await act(async () => {
      fireEvent.click(screen.getByText("Retry"));
    });
    expect(nodeData().status).toBe("idle");
    expect("errorMessage" in nodeData() && nodeData().errorMessage !== undefined).toBe(false);
    expect(screen.getByAltText("Generated AI")).toBeTruthy();
    expect(state.bridge.calls.length).toBe(sent);
  });

  it("drops a result that lands after another canvas was opened", async () => {
    const pending = deferred<unknown>();
    state.answer = (command) => (command === "generate_image" ? pending.promise : Promise.resolve(null));
    open([imageNode("n")]);
    await generate("a cat");
    const other = [imageNode("n")];
    act(() => useCanvasFlowStore.setState({ nodes: other, edges: [], currentCanvasId: "c2" }));
    await act(async () => pending.resolve("data:image/png;base64,LATE"));
    expect(nodeData().images).toEqual([]);
    expect(useCanvasFlowStore.getState().nodes[0]).toBe(other[0]);
  });

  it("keeps both pictures of generations that overlap", async () => {
    const first = deferred<unknown>();
    const second = deferred<unknown>();
    const queue = [first.promise, second.promise];
    state.answer = (command) => (command === "generate_image" ? queue.shift()! : Promise.resolve(null));
    open([imageNode("n")]);
    await generate("one");
    // A second view of the node starts idle while the first request still runs.
    render(<Canvas />);
    await generate("two");
    await act(async () => second.resolve("data:image/png;base64,TWO"));
    await act(async () => first.resolve("data:image/png;base64,ONE"));
    expect(nodeData().images).toEqual(["data:image/png;base64,TWO", "data:image/png;base64,ONE"]);
  });

  it("ends busy when composing the prompt throws on malformed upstream data", async () => {
    const hostile = { id: "t", type: "text", position: { x: 0, y: 0 }, data: { id: "t", messages: [{ role: { toString: null }, content: "x" }] } } as unknown as CanvasNode;
    open([imageNode("n"), hostile], [edge("t", "n")]);
    await generate("a cat");
    await waitFor(() => expect(nodeData().status).toBe("error"));
    expect(callsOf("generate_image")).toHaveLength(0);
    expect((screen.getByLabelText("Generate") as HTMLButtonElement).disabled).toBe(false);
  });

  it("shows a picture that local storage cannot hold, without a failure", async () => {
    state.answer = async (command) => (command === "generate_image" ? "data:image/png;base64,BIG" : null);
    open([imageNode("n")]);
    vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
      throw new DOMException("full", "QuotaExceededError");
    });
    await generate("a cat");
    await waitFor(() => expect(nodeData().images).toEqual(["data:image/png;base64,BIG"]));
    expect(nodeData().status).toBe("idle");
    expect(screen.queryByText("Generation Failed")).toBeNull();
  });

  it("Shift+Enter and a blank prompt send nothing", async () => {
    open([imageNode("n")]);
    const box = screen.getByPlaceholderText("Enter prompt to generate image...");
    fireEvent.change(box, { target: { value: "a cat" } });
    await act(async () => {
      fireEvent.keyDown(box, { key: "Enter", shiftKey: true });
    });
    await generate("   ");
    expect(callsOf("generate_image")).toHaveLength(0);
    expect((screen.getByLabelText("Generate") as HTMLButtonElement).disabled).toBe(true);
  });
});
