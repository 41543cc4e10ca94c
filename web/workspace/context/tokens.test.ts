import { Tiktoken } from "js-tiktoken/lite";
import cl100k from "js-tiktoken/ranks/cl100k_base";
import { act, renderHook, waitFor } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { createCl100kCounter, RankTable } from "./cl100k";
import { countContentTokens, countTokens, IMAGE_TOKEN_COST, setTokenBackendForTests, useTokenCount } from "./tokens";

afterEach(() => {
  setTokenBackendForTests(null);
  vi.restoreAllMocks();
});

describe("countTokens", () => {
  it.each([
    ["", 0],
    ["hello world", 2],
  ])("counts %j as %i", async (text, expected) => {
    expect(await countTokens(text)).toBe(expected);
  });

  it("counts a text holding a special token as 0, with the log", async () => {
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    expect(await countTokens("a <|endoftext|> b")).toBe(0);
    expect(error).toHaveBeenCalledWith("Token counting failed", expect.any(Error));
  });

  it("adds the image cost for each image part", async () => {
    const content = [
      { type: "text", text: "hello world" },
      { type: "image_url", image_url: { url: "data:image/png;base64,AA==" } },
    ];
    expect(await countContentTokens(content)).toBe(2 + IMAGE_TOKEN_COST);
    expect(await countContentTokens(null)).toBe(0);
  });
});

describe("the cl100k counter", () => {
  // The heap merge must give exactly the library's counts.
  it("agrees with js-tiktoken on awkward and random texts", () => {
    const reference = new Tiktoken(cl100k);
    const counter = createCl100kCounter(cl100k);
    const pieces = ["a", "ab", " ", "  ", "\n", "\r\n", "é", "日本", "😀", "1", "234", ".", "'s", "-", "\u00a0", "\t", "the", "=="];
    let seed = 7;
    const random = () => (seed = (seed * 1103515245 + 12345) % 2147483648) / 2147483648;
    const texts = ["a".repeat(700), "ab".repeat(300), " ".repeat(400), "é".repeat(200), "9".repeat(100), "😀".repeat(100)];
    for (let i = 0; i < 500; i++) {
      texts.push(Array.from({ length: 1 + Math.floor(random() * 40) }, () => pieces[Math.floor(random() * pieces.length)]).join(""));
    }
    for (const text of texts) expect(counter.count(text)).toBe(reference.encode(text).length);
  });

  // Counts the library gives; its own encoder takes seconds for some of these.
  it.each([
    ["naïve café résumé", 7],
    ["日本語のテキストを数える", 12],
    ["Привет, мир! Как дела?", 12],
    ["مرحبا بالعالم", 10],
    ["नमस्ते दुनिया", 13],
    ["😀👍🏽👨‍👩‍👧‍👦🇩🇪", 32],
    ["🤖".repeat(300), 900],
    ["a".repeat(10000), 1250],
    ["the ".repeat(1000), 1001],
    [" ".repeat(128), 1],
    [" ".repeat(129), 2],
    [" ".repeat(1000), 9],
    ["\n".repeat(500), 17],
    ["\t \n \r\n  \n\n\t\t", 4],
    ["x" + " ".repeat(300) + "y", 5],
    ["//" + "-".repeat(112), 1],
    ["1234567890", 4],
    ["3.14159265358979", 7],
    ["1,000,000.00", 7],
    ["0".repeat(1000), 334],
    ["٣٤٥ ①②③", 13],
    ["a\ud800b", 3],
    ["don't I'LL we've", 7],
    ["Hello\u00a0world\u3000!", 5],
    ["function f(x) {\n  return x * 2;\n}\n", 13],
    ["a\u200bb\u200cc", 5],
  ])("counts %j as %i", (text, expected) => {
    expect(createCl100kCounter(cl100k).count(text)).toBe(expected);
  });

  it("finds every token at its rank, and no other byte run", () => {
    const table = new RankTable(cl100k);
    const tokens = cl100k.bpe_ranks.split(" ").slice(2);
    expect(tokens).toHaveLength(100256);
    expect(table.longest).toBe(128);
    const misplaced = tokens.flatMap((token, rank) => {
      const bytes = Uint8Array.from(atob(token), (char) => char.charCodeAt(0));
      const found = table.rank(bytes, 0, bytes.length);
      return found === rank ? [] : [{ token, rank, found }];
    });
    expect(misplaced).toEqual([]);
    const padded = new Uint8Array([0x78, 0x20, 0x74, 0x68, 0x65, 0x78]);
    expect(table.rank(padded, 1, 5)).toBe(279); // " the" inside other bytes
    for (const missing of [[0x20, 0x74, 0x68, 0x65, 0xff], [0xff, 0xfe], []]) expect(table.rank(new Uint8Array(missing), 0, missing.length)).toBe(-1);
  });
});

describe("useTokenCount", () => {
  it("shows the last count while a new one is made", async () => {
    let release: () => void = () => {};
    const held = new Promise<void>((resolve) => (release = resolve));
    const counter = createCl100kCounter(cl100k);
    setTokenBackendForTests(async (texts) => {
      if (texts.includes("hello world again")) await held;
      return texts.map((text) => counter.count(text));
    });
    const { result, rerender } = renderHook(({ text }) => useTokenCount(text), { initialProps: { text: "hello world" } });
    await waitFor(() => expect(result.current).toBe(2));
    rerender({ text: "hello world again" });
    expect(result.current).toBe(2);
    await act(async () => release());
    await waitFor(() => expect(result.current).toBe(3));
  });
});

describe("when counting starts", () => {
  it("sends the texts requested together in one batch, once the next frames are drawn", async () => {
    const frames: FrameRequestCallback[] = [];
    vi.spyOn(window, "requestAnimationFrame").mockImplementation((callback) => frames.push(callback));
    const batches: string[][] = [];
    setTokenBackendForTests(async (texts) => {
      batches.push(texts);
      return texts.map((text) => text.length);
    });
    const counts = Promise.all([countTokens("one"), countTokens("three")]);
    await new Promise((resolve) => setTimeout(resolve, 50));
    expect(batches).toEqual([]);
    // Two frames on, and the task after them.
    frames.shift()!(0);
    frames.shift()!(16);
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(batches).toEqual([["one", "three"]]);
    expect(await counts).toEqual([3, 5]);
  });

  it("counts on a page that draws no frames (hidden) all the same", async () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "requestAnimationFrame"] });
    try {
      vi.spyOn(window, "requestAnimationFrame").mockImplementation(() => 0);
      setTokenBackendForTests(async (texts) => texts.map((text) => text.length));
      const count = countTokens("hidden");
      await vi.advanceTimersByTimeAsync(1000);
      expect(await Promise.race([count, Promise.resolve("not counted")])).toBe(6);
    } finally {
      vi.useRealTimers();
    }
  });
});
