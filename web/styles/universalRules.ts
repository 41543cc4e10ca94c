// A step of the page's style sheet build, run by Vite's CSS pipeline on what Tailwind made.
//
// WebKit resolves the ::before and ::after styles of every element that a rule for them could
// match, and a universal rule (Tailwind's preflight reset, the base border colour) matches them
// all: on a canvas of 300 nodes that was about half of the style work of opening it. Such a rule
// keeps `*` and its other pseudo-elements, and names ::before and ::after only on elements whose
// classes draw one (Tailwind's `before:` and `after:` variants), at the same specificity.

interface CssRule {
  selectors: string[];
}

const BEFORE = ':where([class*="before:"])::before';
const AFTER = ':where([class*="after:"])::after';
// Tailwind's optimiser writes the two in their old one-colon form.
const SCOPED: Record<string, string> = { "::before": BEFORE, ":before": BEFORE, "::after": AFTER, ":after": AFTER };

/** `selectors` with a universal ::before or ::after scoped; the same list when it has none. */
export function scopedUniversalSelectors(selectors: string[]): string[] {
  if (!selectors.some((selector) => selector in SCOPED)) return selectors;
  return selectors.map((selector) => SCOPED[selector] ?? selector);
}

/** The PostCSS plugin of the step, for Vite's `css.postcss.plugins`. */
export const scopeUniversalPseudoElements = {
  postcssPlugin: "scope-universal-pseudo-elements",
  Rule(rule: CssRule) {
    const scoped = scopedUniversalSelectors(rule.selectors);
    if (scoped !== rule.selectors) rule.selectors = scoped;
  },
};
