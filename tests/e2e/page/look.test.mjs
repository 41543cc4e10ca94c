// The page's look in a real browser: the kit test page
// (tests/e2e/page/kit/, built into build/kit-page/) drawn with the page's style sheet and font in
// Debian's Chromium. Screenshots of the kit in both themes go to build/test-artefacts/.
// Run: node --test tests/e2e/page/look.test.mjs   (builds the font and the kit page first)
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { artefactDir, serveDist, launchBrowser } from "./harness.mjs";

const repoRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../../..");
const kitDir = path.join(repoRoot, "build", "kit-page");
const fixture = JSON.parse(fs.readFileSync(path.join(repoRoot, "web/ui/kit-classes.test.json"), "utf8"));
const THEME_KEY = "zirvanta-theme";

let server;
let browser;

function kitPages() {
  const pages = {};
  const walk = (dir) => {
    for (const entry of fs.readdirSync(dir, { withFileTypes: true })) {
      const file = path.join(dir, entry.name);
      if (entry.isDirectory()) walk(file);
      else pages["/" + path.relative(kitDir, file).split(path.sep).join("/")] = fs.readFileSync(file);
    }
  };
  walk(kitDir);
  pages["/"] = pages["/index.html"];
  return pages;
}

before(async () => {
  execFileSync("bash", ["scripts/build-font.sh"], { cwd: repoRoot, stdio: "inherit" });
  execFileSync("npx", ["vite", "build", "-c", "tests/e2e/page/kit/vite.config.mjs"], { cwd: repoRoot, stdio: "inherit" });
  fs.mkdirSync(artefactDir, { recursive: true });
  server = await serveDist(kitPages());
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  await server?.close();
});

/** Opens the kit page with `theme` stored under the theme key (null: nothing stored). */
async function openKit(theme, { open = "", colorScheme = "dark", viewport = { width: 1400, height: 1000 } } = {}) {
  const context = await browser.browser.newContext({ viewport, colorScheme });
  const page = await context.newPage();
  const errors = [];
  page.on("pageerror", (error) => errors.push(String(error)));
  page.on("console", (message) => {
    if (message.type() === "error") errors.push(message.text());
  });
  await page.addInitScript(
    ([key, value]) => {
      if (value !== null) localStorage.setItem(key, value);
    },
    [THEME_KEY, theme],
  );
  await page.goto(`${server.origin}/${open ? `?open=${open}` : ""}`);
  await page.waitForSelector("[data-testid=theme-name]");
  await page.evaluate(() => document.fonts.ready);
  // Let the enter animations (0.15 s) finish before measuring or taking pictures.
  await page.waitForTimeout(400);
  return { page, errors, close: () => context.close() };
}

const computed = (page, selector, property) =>
  page.$eval(selector, (element, prop) => getComputedStyle(element).getPropertyValue(prop), property);

const classOf = (page, slot) =>
  page.$eval(`[data-slot="${slot}"]`, (element) => element.getAttribute("class").trim().split(/\s+/).join(" "));

const norm = (text) => text.trim().split(/\s+/).join(" ");

describe("theme tokens", () => {
  test("the html element carries the stored theme's class", async () => {
    for (const [stored, expected] of [["dark", "dark"], ["light", "light"], ["blue", "blue"], ["dark mode", "dark"]]) {
      const kit = await openKit(stored, { colorScheme: "dark" });
      assert.equal(await kit.page.evaluate(() => document.documentElement.className), expected, `stored ${stored}`);
      assert.deepEqual(kit.errors, [], `no error for stored ${JSON.stringify(stored)}`);
      await kit.close();
    }
    for (const scheme of ["dark", "light"]) {
      const kit = await openKit(null, { colorScheme: scheme });
      assert.equal(await kit.page.evaluate(() => document.documentElement.className), scheme, `system ${scheme}`);
      assert.match(await kit.page.textContent("[data-testid=theme-name]"), /system/);
      await kit.close();
    }
  });

  test("an overridden palette class follows the app token; a plain one keeps Tailwind's colour", async () => {
    const values = {};
    for (const theme of ["dark", "light"]) {
      const kit = await openKit(theme);
      const read = async (probe, property = "background-color") =>
        computed(kit.page, `[data-probe="${probe}"]`, property);
      values[theme] = {
        zinc800: await read("bg-zinc-800"),
        zinc900: await read("bg-zinc-900"),
        zinc950: await read("bg-zinc-950"),
        violet600: await read("bg-violet-600"),
        gray950: await read("bg-gray-950"),
        navPill: await read("bg-(--nav-pill-bg)"),
        chatNode: await read("bg-(--chat-node-bg)"),
        kitBackground: await read("bg-background"),
        red400: await read("text-red-400", "color"),
        green500: await read("text-green-500", "color"),
        tokenZinc800: await kit.page.evaluate(() =>
          getComputedStyle(document.documentElement).getPropertyValue("--color-zinc-800").trim(),
        ),
        twZinc950: await kit.page.evaluate(() =>
          getComputedStyle(document.documentElement).getPropertyValue("--color-zinc-950").trim(),
        ),
      };
      await kit.close();
    }
    const { dark, light } = values;
    assert.equal(dark.zinc800, "rgb(36, 36, 40)", "bg-zinc-800 draws #242428 in the dark theme");
    assert.equal(light.zinc800, "rgb(228, 228, 231)", "bg-zinc-800 draws #e4e4e7 in the light theme");
    assert.equal(dark.tokenZinc800, "#242428");
    assert.equal(light.tokenZinc800, "#e4e4e7");
    assert.equal(dark.zinc900, "rgb(24, 24, 27)");
    assert.equal(light.zinc900, "rgb(24, 24, 27)");
    assert.equal(dark.gray950, "rgb(13, 13, 13)");
    assert.equal(light.gray950, "rgb(255, 255, 255)");
    assert.equal(dark.red400, "rgb(248, 113, 113)");
    // Plain palette colours: Tailwind's default, the same in both themes.
    assert.equal(dark.twZinc950, "oklch(14.1% .005 285.823)");
    assert.equal(dark.zinc950, light.zinc950);
    assert.match(dark.zinc950, /^oklch\(0\.141 0\.005 285\.823\)$/);
    assert.equal(dark.violet600, light.violet600);
    assert.match(dark.violet600, /^oklch\(0\.541 0\.281 293\.009\)$/);
    assert.equal(dark.green500, light.green500);
    // Semantic app tokens and UI kit tokens switch together.
    assert.equal(dark.navPill, "rgb(0, 0, 0)");
    assert.equal(light.navPill, "rgb(255, 255, 255)");
    assert.equal(dark.chatNode, "rgb(21, 21, 21)");
    assert.equal(light.chatNode, "rgb(243, 244, 246)");
    assert.equal(dark.kitBackground, "oklch(0.145 0 0)");
    assert.equal(light.kitBackground, "oklch(1 0 0)");
  });
});

describe("style sheet", () => {
  test("the resets reach every element, and no universal rule names ::before or ::after", async () => {
    const kit = await openKit("dark");
    const found = await kit.page.evaluate(() => {
      const universal = [];
      const walk = (rules) => {
        for (const rule of rules) {
          if (rule.selectorText !== undefined) {
            const selectors = rule.selectorText.split(",").map((selector) => selector.trim());
            if (selectors.some((selector) => /^\*?::?(before|after)$/.test(selector))) universal.push(rule.selectorText);
          }
          if (rule.cssRules) walk(rule.cssRules);
        }
      };
      for (const sheet of document.styleSheets) walk(sheet.cssRules);
      const probe = document.querySelector("[data-testid=theme-name]");
      const style = getComputedStyle(probe);
      return { universal, boxSizing: style.boxSizing, margin: style.margin, borderStyle: style.borderTopStyle };
    });
    assert.deepEqual(found.universal, []);
    assert.deepEqual([found.boxSizing, found.margin, found.borderStyle], ["border-box", "0px", "solid"]);
    await kit.close();
  });
});

describe("font", () => {
  test("Figtree from /fonts/Figtree.ttf is the used font, Latin-extended letters included", async () => {
    const kit = await openKit("dark");
    const face = await kit.page.evaluate(() =>
      [...document.fonts].map((font) => ({ family: font.family, status: font.status, weight: font.weight })),
    );
    assert.deepEqual(face, [{ family: "Figtree", status: "loaded", weight: "300 900" }]);
    const requested = await kit.page.evaluate(() =>
      performance.getEntriesByType("resource").map((entry) => new URL(entry.name).pathname),
    );
    assert.ok(requested.includes("/fonts/Figtree.ttf"), "the font face loads /fonts/Figtree.ttf");
    assert.match(await computed(kit.page, "body", "font-family"), /^Figtree, ui-sans-serif, system-ui, sans-serif$/);

    // The fonts the browser really drew each sample line with.
    const cdp = await kit.page.context().newCDPSession(kit.page);
    await cdp.send("DOM.enable");
    await cdp.send("CSS.enable");
    const { root } = await cdp.send("DOM.getDocument", { depth: -1 });
    const { nodeIds } = await cdp.send("DOM.querySelectorAll", { nodeId: root.nodeId, selector: "[data-testid=font-sample] span" });
    assert.equal(nodeIds.length, 4);
    for (const nodeId of nodeIds) {
      const { fonts } = await cdp.send("CSS.getPlatformFontsForNode", { nodeId });
      assert.deepEqual(
        fonts.map((font) => [font.familyName, font.isCustomFont]),
        [["Figtree Light", true]],
        "every glyph of the sample, ğ ş ı İ Ł ř included, is drawn in Figtree",
      );
    }
    // Variable weights: a 900 line is wider than the same text at 300.
    const widths = await kit.page.evaluate(() => {
      const probe = (weight) => {
        const span = document.createElement("span");
        span.style.cssText = `font-family: Figtree; font-size: 40px; font-weight: ${weight}; position: absolute`;
        span.textContent = "Zirvanta Workspace";
        document.body.append(span);
        const width = span.getBoundingClientRect().width;
        span.remove();
        return width;
      };
      return [probe(300), probe(600), probe(900)];
    });
    assert.ok(widths[0] < widths[1] && widths[1] < widths[2], `weights change the drawing: ${widths}`);
    await kit.close();
  });
});

describe("UI kit", () => {
  const expectSlots = async (page, slots, extras = {}) => {
    for (const slot of slots) {
      assert.ok(await page.$(`[data-slot="${slot}"]`), `a wrapper renders data-slot="${slot}"`);
      const expected = fixture.slots[slot];
      if (expected !== undefined) {
        const want = norm(expected + (extras[slot] ? " " + extras[slot] : ""));
        assert.equal(await classOf(page, slot), want, `classes of ${slot}`);
      }
    }
  };

  test("each wrapper renders with its data-slot and its own class list", async () => {
    const kit = await openKit("dark");
    const { page } = kit;
    await expectSlots(
      page,
      [
        "card", "card-content", "card-footer", "button", "badge", "textarea", "input", "label", "switch",
        "switch-thumb", "tabs", "tabs-list", "tabs-trigger", "tabs-content", "accordion", "accordion-item",
        "accordion-trigger", "accordion-content", "command", "command-input-wrapper", "command-input",
        "command-list", "command-group", "command-item", "select-trigger", "select-value", "popover-trigger",
        "dropdown-menu-trigger", "dialog-trigger",
      ],
      { "card-footer": "border-t" },
    );
    const { button, badge } = fixture;
    assert.equal(
      await classOf(page, "button"),
      norm(`${button.base} ${button.variant.default} ${button.size.default}`),
      "a default Button",
    );
    assert.equal(await classOf(page, "badge"), norm(`${badge.base} ${badge.variant.default}`), "a default Badge");
    assert.equal(
      await page.$eval("[data-slot=accordion-content] > div", (element) => element.getAttribute("class")),
      fixture.accordionContentInner,
    );
    assert.equal(
      await page.$eval("[data-slot=accordion-trigger] > svg", (element) => element.getAttribute("class")),
      fixture.accordionChevron,
    );

    // CommandEmpty shows when nothing matches.
    await page.fill("[data-slot=command-input]", "no such model");
    await page.waitForSelector("[data-slot=command-empty]");
    await expectSlots(page, ["command-empty"]);
    assert.equal(await page.textContent("[data-slot=command-empty]"), "No model found.");
    await kit.close();
  });

  test("popups render their parts with their slots", async () => {
    const states = {
      select: ["select-content", "select-group", "select-label", "select-item", "select-scroll-down-button"],
      popover: ["popover-content"],
      dropdown: [
        "dropdown-menu-content", "dropdown-menu-label", "dropdown-menu-item", "dropdown-menu-separator",
        "dropdown-menu-sub-trigger", "dropdown-menu-sub-content",
      ],
      dialog: [
        "dialog-overlay", "dialog-content", "dialog-close", "dialog-header", "dialog-footer", "dialog-title",
        "dialog-description",
      ],
    };
    const openKitWith = async (theme, open) => {
      const kit = await openKit(theme, { open });
      if (open === "dropdown") {
        await kit.page.hover("[data-slot=dropdown-menu-sub-trigger]");
        await kit.page.waitForSelector("[data-slot=dropdown-menu-sub-content]");
        await kit.page.waitForTimeout(300);
      }
      return kit;
    };
    for (const [open, slots] of Object.entries(states)) {
      const kit = await openKitWith("dark", open);
      await expectSlots(kit.page, slots);
      if (open === "select") {
        assert.equal(
          await kit.page.$eval("[data-slot=select-content] [data-radix-select-viewport]", (element) =>
            element.getAttribute("class"),
          ),
          norm(`p-1 ${fixture.selectViewportPopper}`),
        );
        await kit.page.$eval("[data-radix-select-viewport]", (element) => {
          element.scrollTop = 200;
        });
        await kit.page.waitForSelector("[data-slot=select-scroll-up-button]");
        await expectSlots(kit.page, ["select-scroll-up-button"]);
      }
      if (open === "dialog") {
        assert.equal(await kit.page.textContent("[data-slot=dialog-close]"), "Close");
        const box = await kit.page.$eval("[data-slot=dialog-close]", (element) => {
          const own = element.getBoundingClientRect();
          const parent = element.parentElement.getBoundingClientRect();
          return { right: parent.right - own.right, top: own.top - parent.top };
        });
        // top-4 right-4 from the padding box, inside the 1px border.
        assert.deepEqual(box, { right: 17, top: 17 }, "the close button sits in the top right corner");
      }
      for (const theme of ["dark", "light"]) {
        const shot = theme === "dark" ? kit : await openKitWith(theme, open);
        await shot.page.screenshot({ path: path.join(artefactDir, `kit-${open}-${theme}.png`) });
        assert.deepEqual(shot.errors, []);
        if (shot !== kit) await shot.close();
      }
      await kit.close();
    }
  });

  test("sizes: callers win conflicts, icons in buttons and badges follow the kit", async () => {
    const kit = await openKit("dark");
    const { page } = kit;
    const box = (selector) =>
      page.$eval(selector, (element) => {
        const rect = element.getBoundingClientRect();
        return [rect.width, rect.height];
      });
    assert.ok(parseFloat(await computed(page, "[data-testid=round-button]", "border-top-left-radius")) > 1000);
    assert.equal((await box("[data-testid=tall-input]"))[1], 48);
    assert.deepEqual(await box("[data-testid=icon-in-button]"), [16, 16]);
    assert.deepEqual(await box("[data-testid=icon-in-badge]"), [12, 12]);
    assert.deepEqual(await box("[data-slot=accordion-trigger] > svg"), [24, 24]);
    assert.equal((await box('[data-slot=button]:text("Link")'))[1], 36, "a link Button keeps its 2.25rem height");
    assert.match(await page.$eval("[data-slot=as-child], [data-testid=as-child]", (e) => e.dataset.slot), /^button$/);
    await kit.close();
  });

  test("icons keep their own colours in both themes", async () => {
    for (const theme of ["dark", "light"]) {
      const kit = await openKit(theme);
      const strokes = await kit.page.evaluate(() =>
        Object.fromEntries(
          [...document.querySelectorAll("[data-icon]")].map((svg) => [
            svg.dataset.icon,
            getComputedStyle(svg.querySelector("path, circle, rect")).stroke,
          ]),
        ),
      );
      assert.equal(strokes.SunDotsIcon, "rgb(255, 255, 255)");
      assert.equal(strokes.BoltCircleIcon, "rgb(205, 209, 214)");
      assert.equal(strokes.BinIcon, "rgb(231, 119, 130)");
      assert.equal(Object.keys(strokes).length, 26);
      await kit.close();
    }
  });

  test("screenshots of the kit in both themes", async () => {
    for (const theme of ["dark", "light"]) {
      const kit = await openKit(theme);
      await kit.page.screenshot({ path: path.join(artefactDir, `kit-${theme}.png`), fullPage: true });
      assert.deepEqual(kit.errors, []);
      await kit.close();
    }
  });
});
