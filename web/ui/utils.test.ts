import { describe, expect, test } from "vitest";
import { cn } from "./utils";

describe("cn", () => {
  test.each([
    // [inputs, result]
    [["px-3", "px-5"], "px-5"],
    [["rounded-md", "rounded-full"], "rounded-full"],
    [["h-9 w-full", "h-12"], "w-full h-12"],
    [["bg-primary text-primary-foreground", "bg-(--ws-accent)"], "text-primary-foreground bg-(--ws-accent)"],
    [["text-sm text-muted-foreground", "text-(--text-main)"], "text-sm text-(--text-main)"],
    [["hover:bg-accent", "bg-black"], "hover:bg-accent bg-black"],
    [["flex items-center", "gap-2"], "flex items-center gap-2"],
    [["px-2", false, null, undefined, "", "py-1"], "px-2 py-1"],
    [["a", ["b", ["c"]], { d: true, e: false }], "a b c d"],
    [["size-4", "w-6 h-6"], "size-4 w-6 h-6"],
    [["w-6 h-6", "size-4"], "size-4"],
    [["p-4", "px-5!"], "p-4 px-5!"],
    [["bg-(--nav-pill-bg)", "bg-(--nav-pill-bg)!"], "bg-(--nav-pill-bg) bg-(--nav-pill-bg)!"],
    [["data-[state=open]:bg-accent", "data-[state=open]:bg-black"], "data-[state=open]:bg-black"],
  ])("cn(%j) = %j", (inputs, result) => {
    expect(cn(...(inputs as Parameters<typeof cn>))).toBe(result);
  });
});
