import type { Edge, Node } from "@xyflow/react";
import { describe, expect, it } from "vitest";
import { collectUpstreamMessages, nodeToMessages } from "./upstream";
import "@/test/registrations";

const text = (id: string, value = id): Node => ({ id, type: "text", position: { x: 0, y: 0 }, data: { text: value } });
const chat = (id: string): Node => ({
  id,
  type: "chat",
  position: { x: 0, y: 0 },
  data: { messages: [{ role: "user", content: `${id}?` }, { role: "assistant", content: `${id}!` }] },
});
const video = (id: string): Node => ({ id, type: "video", position: { x: 0, y: 0 }, data: { images: ["https://v/1.mp4"] } });
const edge = (source: string, target: string): Edge => ({ id: `${source}-${target}`, source, target });
const contents = (nodeId: string, nodes: Node[], edges: Edge[]) =>
  collectUpstreamMessages(nodeId, nodes, edges).map((m) => m.content);

const b64 = (bytes: number[]) => btoa(String.fromCharCode(...bytes));
const utf8 = (s: string) => [...new TextEncoder().encode(s)];
const fileNode = (file: object, label = ""): Node => ({ id: "f", type: "file", position: { x: 0, y: 0 }, data: { label, file } });

describe("upstream walk", () => {
  it.each<[string, Node[], Edge[], unknown[]]>([
    ["inputs in edge order", [text("A"), text("B"), text("C")], [edge("B", "C"), edge("A", "C")], ["B", "A"]],
    ["a chain, upstream first", [text("T"), chat("X"), chat("C")], [edge("T", "X"), edge("X", "C")], ["T", "X?", "X!"]],
    ["a diamond once", [text("T"), text("X"), text("Y"), text("C")], [edge("T", "X"), edge("T", "Y"), edge("X", "C"), edge("Y", "C")], ["T", "X", "Y"]],
    ["a cycle back to the start", [chat("C"), chat("D")], [edge("C", "D"), edge("D", "C")], ["C?", "C!", "D?", "D!"]],
    ["a video node passing nothing", [text("T"), video("V"), text("C")], [edge("T", "V"), edge("V", "C")], ["T"]],
    ["a dangling edge", [text("A"), text("C")], [edge("gone", "C"), edge("A", "C")], ["A"]],
    ["an empty text", [text("A", ""), text("C")], [edge("A", "C")], [""]],
  ])("%s", (_case, nodes, edges, expected) => {
    expect(contents("C", nodes, edges)).toEqual(expected);
  });

  it("walks a long chain without exhausting the stack", () => {
    const nodes = Array.from({ length: 20000 }, (_, i) => text(`n${i}`));
    const edges = nodes.slice(1).map((node, i) => edge(nodes[i].id, node.id));
    expect(contents("n19999", nodes, edges)).toHaveLength(19999);
  });
});

describe("nodeToMessages", () => {
  it("passes the last of several images with its prompt, or the stand-in text", () => {
    const image = (prompt?: string): Node => ({
      id: "i",
      type: "image",
      position: { x: 0, y: 0 },
      data: { prompt, images: ["data:image/png;base64,AA==", "data:image/png;base64,BB==", "data:image/png;base64,CC=="] },
    });
    expect(nodeToMessages(image("a cat"))).toEqual([
      {
        role: "user",
        content: [
          { type: "text", text: "[Context Image] Prompt: a cat" },
          { type: "image_url", image_url: { url: "data:image/png;base64,CC==" } },
        ],
      },
    ]);
    expect((nodeToMessages(image(""))[0].content as { text: string }[])[0].text).toBe("[Context Image] Prompt: Generated Image");
  });

  it.each<[string, Node, unknown]>([
    [
      "a text file with a BOM, under its label",
      fileNode({ name: "a.txt", mimeType: "text/plain", dataUri: `data:text/plain;base64,${b64([0xef, 0xbb, 0xbf, ...utf8("héllo")])}` }, "Notes"),
      "[File: Notes]\n\n\uFEFFhéllo",
    ],
    [
      "a JSON file under its name",
      fileNode({ name: "d.json", mimeType: "application/json", dataUri: `data:application/json;base64,${b64(utf8("{}"))}` }),
      "[File: d.json]\n\n{}",
    ],
    [
      "a PDF as an image part",
      fileNode({ name: "r.pdf", mimeType: "application/pdf", dataUri: "data:application/pdf;base64,JVBERg==" }),
      [
        { type: "text", text: "[File: r.pdf]" },
        { type: "image_url", image_url: { url: "data:application/pdf;base64,JVBERg==" } },
      ],
    ],
    [
      "bytes that are not UTF-8 as replacement characters",
      fileNode({ name: "b.txt", mimeType: "text/plain", dataUri: `data:text/plain;base64,${b64([0x61, 0xff, 0x62])}` }),
      "[File: b.txt]\n\na\uFFFDb",
    ],
    ["a payload that is not Base64 as an empty text", fileNode({ name: "c.txt", mimeType: "text/plain", dataUri: "data:text/plain;base64,@@@" }), "[File: c.txt]\n\n"],
  ])("passes %s", (_case, node, content) => {
    expect(nodeToMessages(node)).toEqual([{ role: "user", content }]);
  });

  it.each<[string, Node | undefined]>([
    ["no node", undefined],
    ["a file node without a file", { id: "f", type: "file", position: { x: 0, y: 0 }, data: { label: "x" } }],
    ["an image node without images", { id: "i", type: "image", position: { x: 0, y: 0 }, data: { images: [] } }],
  ])("passes nothing for %s", (_case, node) => {
    expect(nodeToMessages(node)).toEqual([]);
  });
});
