import { Tiktoken } from "js-tiktoken/lite";
import cl100k from "js-tiktoken/ranks/cl100k_base";
import { act, renderHook, waitFor } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { createCl100kCounter } from "./cl100k";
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
