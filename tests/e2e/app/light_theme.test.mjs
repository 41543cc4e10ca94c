// The light theme in the real app: the texts, icons and controls of every view, each measured
// against what lies beneath it as WebKit draws the page, at least 4.5:1 for text and 3:1 for
// icons, the canvas's edges and where its nodes end. Each view is also shot in both themes into build/test-artefacts/themes/.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import http from "node:http";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { measureInPage } from "./contrast.mjs";
import { SCENES, seed } from "./theme_scenes.mjs";
import { saveApiKeys, startDriver } from "./webdriver.mjs";

const shots = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../../../build/test-artefacts/themes");
const BAR = { text: 4.5, icon: 3, edge: 3, outline: 3 };

const dialog = (selector) => `[role="dialog"] ${selector}`;
/** Every text and every icon inside `scope`. */
const within = (scope) => [
  [`${scope} *`, "text"],
  [`${scope} svg`, "icon"],
];
const button = (label) => `//button[normalize-space()=${JSON.stringify(label)}]`;

// (view, selector, kind): every visible match of the selector is measured.
const TABLE = {
  home: [
    ['[data-page="home"] h1', "text"],
    ['[data-testid="count-line"]', "text"],
    [`${button("Search for canvas...")}/*[local-name()="svg"]`, "icon"],
    [`${button("Search for canvas...")}/span`, "text"],
    ['button[aria-label="Filter by date"] svg', "icon"],
    ['[data-page="home"] button[aria-label="Settings"] svg', "icon"],
    [`${button("New Canvas")}//*`, "text"],
    [`${button("New Canvas")}//*[local-name()="svg"]`, "icon"],
    ['[data-testid="canvas-card"] *', "text"],
    ['button[aria-label="Canvas menu"] svg', "icon"],
    ['[data-testid="canvas-card"] svg', "icon"],
    ['button[aria-label="More"] svg', "icon"],
  ],
  "home card menu": [
    ['[role="menu"] [role="menuitem"]', "text"],
    ['[role="menu"] svg', "icon"],
  ],
  "date filter": [
    [`//div[@role="dialog"]${button("Last 7 Days")}`, "text"],
    [`//div[@role="dialog"]${button("Custom Range")}`, "text"],
    [`//div[@role="dialog"]//button[string-length(normalize-space()) <= 2 and normalize-space() != ""]`, "text"],
    ['//div[@role="dialog"]//div[normalize-space()="Su"]', "text"],
    ['//div[@role="dialog"]//span[contains(., " 20")]', "text"],
    [dialog('button[aria-label$="month"] svg'), "icon"],
    ['[data-testid="date-range-footer"]', "text"],
    [`//div[@role="dialog"]${button("Cancel")}`, "text"],
    [`//div[@role="dialog"]${button("Apply")}`, "text"],
  ],
  palette: [
    ['[aria-label="Search canvases"] svg', "icon"],
    ['[aria-label="Search canvases"] input', "text"],
    ['//div[@role="listbox"]//*[normalize-space() != "•"]', "text"],
  ],
  canvas: [
    ['button[aria-label="Back"] svg', "icon"],
    ['button[title="Click to rename"] span', "text"],
    ['button[title="Import canvas from file"]', "text"],
    ['button[title="Import canvas from file"] svg', "icon"],
    ['button[title="Export canvas to file"]', "text"],
    ['.react-flow__panel button svg', "icon"],
    ['[data-testid="zoom-readout"]', "text"],
    ['.react-flow__panel button', "text"],
    ...within(".react-flow__node"),
    [".react-flow__edge path.react-flow__edge-path[id]", "edge"],
    ['.react-flow__node:not(.selected) [data-slot="card"]', "outline"],
  ],
  "video generating": [
    ['//span[normalize-space()="Generating Video..."]', "text"],
    ['[data-testid="video-body"] svg', "icon"],
  ],
  "node menu": [
    ['[role="menu"] *', "text"],
    ['[role="menu"] svg', "icon"],
  ],
  "pane menu": [
    ['[role="menu"] *', "text"],
    ['[role="menu"] svg', "icon"],
  ],
  "canvas settings": [
    ...within('[role="dialog"]'),
  ],
  "delete dialog": [
    [dialog("*"), "text"],
  ],
  toast: [
    ...within("[data-sonner-toast]"),
  ],
  "chat sidebar": [
    ['[data-slot="chat-sidebar"] *', "text"],
    ['[data-slot="chat-sidebar"] svg', "icon"],
  ],
  "settings general": [
    ['[data-page="settings"] h1', "text"],
    ['[data-page="settings"] nav *', "text"],
    ['[data-page="settings"] nav svg', "icon"],
    ['[role="tab"][aria-selected="true"]', "text"],
    ['[role="tab"][aria-selected="false"]', "text"],
    ['[role="tab"] img', "icon"],
    ['[data-page="settings"] [data-slot="dropdown-menu-trigger"] *', "text"],
    ['[data-page="settings"] [data-slot="dropdown-menu-trigger"] svg', "icon"],
    ['[role="tabpanel"] *', "text"],
    ['[role="tabpanel"] svg', "icon"],
  ],
  "theme menu": [
    ['[role="menu"] [role="menuitem"]', "text"],
    ['[role="menu"] svg', "icon"],
  ],
  "settings providers": [
    ['[role="tab"][aria-selected="true"]', "text"],
    ['[role="tab"] img', "icon"],
    ['[role="tabpanel"] *', "text"],
    ['[role="tabpanel"] svg', "icon"],
  ],
  "microphone list": [['[role="listbox"] [role="option"] *', "text"]],
  "provider key": [
    ['[data-slot="accordion-content"] *', "text"],
    ['[data-slot="accordion-content"] svg', "icon"],
  ],
  "custom provider dialog": [
    ...within('[role="dialog"]'),
  ],
  "persona dialog": [
    ...within('[role="dialog"]'),
  ],
  "settings prompts": [
    ['[role="tab"][aria-selected="true"]', "text"],
    ['[role="tab"] img', "icon"],
    ['[role="tabpanel"] *', "text"],
    ['[role="tabpanel"] svg', "icon"],
  ],
};

describe("the light theme in the app", () => {
  let driver;
  let app;
  let silent;
  before(async () => {
    fs.mkdirSync(shots, { recursive: true });
    // A provider that takes a video request and never answers, so the node stays generating.
    silent = http.createServer(() => {});
    await new Promise((resolve) => silent.listen(0, "127.0.0.1", resolve));
    const origin = `http://127.0.0.1:${silent.address().port}`;
    driver = await startDriver({ keyring: true });
    const origins = path.join(driver.home, "origins.json");
    fs.writeFileSync(origins, JSON.stringify({ openai: origin, gemini: origin }));
    app = await driver.newSession([`--test-provider-origins=${origins}`]);
    await saveApiKeys(app, { gemini: "AIza-light-theme" });
  });
  after(async () => {
    await app?.close();
    await driver?.close();
    silent?.closeAllConnections();
    silent?.close();
  });
  const shoot = async (view, theme) =>
    fs.writeFileSync(path.join(shots, `${view.replace(/ /g, "-")}-${theme}.png`), Buffer.from(await app.get("/screenshot"), "base64"));

  it("draws every text at 4.5:1 or more and every icon at 3:1 or more, in every view", async () => {
    const rows = [];
    for (const [view, targets] of Object.entries(TABLE)) {
      await seed(app, "light");
      await SCENES[view](app);
      await shoot(view, "light");
      const results = await app.execute(`return (${measureInPage.toString()})(arguments[0], false)`, targets);
      targets.forEach(([selector, kind], i) => rows.push({ view, selector, kind, ...(results[i] ?? { ratio: null }) }));
      // The same view in the dark theme, for the eye.
      await seed(app, "dark");
      await SCENES[view](app);
      await shoot(view, "dark");
    }
    const line = ({ view, selector, kind, ratio, fg, bg }) => `${view} | ${selector} | ${kind}: ${ratio ?? "none shown"}${fg ? ` (${fg} on ${bg})` : ""}`;
    console.log(rows.map(line).join("\n"));
    assert.deepEqual(rows.filter((row) => row.ratio === null || row.ratio < BAR[row.kind]).map(line), []);
  });
});
