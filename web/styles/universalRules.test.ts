import { describe, expect, it } from "vitest";
import { scopedUniversalSelectors } from "./universalRules";

const BEFORE = ':where([class*="before:"])::before';
const AFTER = ':where([class*="after:"])::after';

describe("scopedUniversalSelectors", () => {
  it.each([
    [["*", "::after", "::before", "::backdrop", "::file-selector-button"], ["*", AFTER, BEFORE, "::backdrop", "::file-selector-button"]],
    [["*", ":before", ":after", "::backdrop"], ["*", BEFORE, AFTER, "::backdrop"]],
    [["::before"], [BEFORE]],
  ])("scopes the universal pseudo-elements of %j", (selectors, scoped) => {
    expect(scopedUniversalSelectors(selectors)).toEqual(scoped);
  });

  it.each([[["*"]], [["*", "::backdrop"]], [[".tag::before", "li::after"]], [[":root", ":host"]]])("leaves %j as it is", (selectors) => {
    expect(scopedUniversalSelectors(selectors)).toBe(selectors);
  });
});
