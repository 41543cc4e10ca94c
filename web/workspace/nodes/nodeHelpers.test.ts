import { describe, expect, it } from "vitest";
import type { Message } from "@/workspace/context/messages";
import { formatContext } from "./nodeHelpers";

describe("formatContext", () => {
  const cases: Array<[string, Message[], string]> = [
    ["nothing", [], ""],
    ["one text", [{ role: "user", content: "a red car" }], "[USER]: a red car"],
    [
      "parts: texts joined with a blank, images leave nothing",
      [
        {
          role: "user",
          content: [
            { type: "text", text: "[Context Image] Prompt: cat" },
            { type: "image_url", image_url: { url: "data:image/png;base64,AA==" } },
            { type: "text", text: "tail" },
          ],
        },
      ],
      "[USER]: [Context Image] Prompt: cat tail",
    ],
    [
      "lines in order, no break after the last; other contents empty",
      [
        { role: "assistant", content: "hi" },
        { role: "system", content: null as unknown as string },
      ],
      "[ASSISTANT]: hi\n[SYSTEM]: ",
    ],
  ];
  it.each(cases)("%s", (_name, messages, expected) => {
    expect(formatContext(messages)).toBe(expected);
  });
});
