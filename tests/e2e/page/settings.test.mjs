// The settings page and the update check in a real browser: the
// built page (dist/) with a fake desktop bridge whose folder picker is scripted and whose
// updater refuses as the platform does. Run: npm run build && node --test tests/e2e/page/settings.test.mjs
import { afterEach, beforeEach, describe, test } from "node:test";
import assert from "node:assert/strict";
import path from "node:path";
import { artefactDir, fakeBridgeScript, servedBrowser } from "./harness.mjs";

const shared = servedBrowser();
let context;
let page;
let consoleLines;

const ANSWERS = {
  "plugin:updater|check": () => {
    throw "Command plugin:updater|check not allowed by ACL";
  },
  // The scripted picker: the next answer is window.__pickerAnswers.shift() (undefined: cancel).
  "plugin:dialog|open": () => {
    const next = (window.__pickerAnswers ?? []).shift();
    return next === undefined ? null : next;
  },
};

beforeEach(async () => {
  await context?.close();
  context = await shared.browser.newContext({ viewport: { width: 1280, height: 900 }, colorScheme: "dark", permissions: [] });
  await context.addInitScript(fakeBridgeScript(ANSWERS));
  page = await context.newPage();
  consoleLines = [];
  page.on("console", (message) => consoleLines.push({ type: message.type(), text: message.text() }));
});
afterEach(async () => {
  await context?.close();
});

const pickerCalls = () =>
  page.evaluate(() => window.__fakeBridgeCalls.filter((call) => call.cmd === "plugin:dialog|open").map((call) => call.args));

describe("settings page", () => {
  test("the tabs, the theme menu, and the theme surviving a reload", async () => {
    await page.goto(`${shared.server.origin}/settings`);
    await page.getByRole("heading", { name: "Settings" }).waitFor();
    const tabs = page.getByRole("tab");
    assert.deepEqual(await tabs.allTextContents(), ["General", "Providers", "Prompts"]);
    assert.equal(await page.getByText("Default Export Path").count(), 1);
    await tabs.nth(1).click();
    await page.getByTestId("providers-settings").waitFor();
    assert.equal(await page.getByText("Default Export Path").count(), 0);
    await tabs.nth(2).click();
    await page.getByTestId("personas-settings").waitFor();

    assert.equal(await page.evaluate(() => document.documentElement.className), "dark");
    await page.getByRole("button", { name: "System" }).click();
    await page.getByRole("menuitem", { name: "Light" }).click();
    assert.equal(await page.evaluate(() => document.documentElement.className), "light");
    await page.screenshot({ path: path.join(artefactDir, "settings-light.png"), fullPage: true });
    await page.reload();
    await page.getByRole("heading", { name: "Settings" }).waitFor();
    assert.equal(await page.evaluate(() => document.documentElement.className), "light");
    assert.equal(await page.getByRole("tab", { selected: true }).textContent(), "General", "a reload opens on General");
    assert.equal(await page.getByRole("button", { name: /^light$/i }).count(), 1);

    await page.getByRole("button", { name: /^light$/i }).click();
    await page.getByRole("menuitem", { name: "Dark" }).click();
    await page.screenshot({ path: path.join(artefactDir, "settings-dark.png"), fullPage: true });
    await page.getByText("Home", { exact: true }).click();
    await page.waitForURL(`${shared.server.origin}/`);
    assert.equal(await page.evaluate(() => document.documentElement.className), "dark");
  });

  test("choose and reset the export folder with a scripted picker", async () => {
    await page.goto(`${shared.server.origin}/settings`);
    await page.evaluate(() => {
      window.__pickerAnswers = ["/home/me/Canvas exports"];
    });
    const shown = page.getByTestId("export-path");
    assert.equal(await shown.textContent(), "System default (Downloads)");
    await page.getByRole("button", { name: "Choose Folder" }).click();
    await page.getByText("/home/me/Canvas exports").waitFor();
    const settings = await page.evaluate(() => JSON.parse(localStorage.getItem("zirv-settings-storage")));
    assert.equal(settings.state.exportPath, "/home/me/Canvas exports");
    assert.equal(settings.version, 0);

    await page.getByRole("button", { name: "Choose Folder" }).click(); // cancelled
    await page.waitForFunction(() => window.__fakeBridgeCalls.filter((c) => c.cmd === "plugin:dialog|open").length === 2);
    assert.deepEqual(await pickerCalls(), [
      { options: { directory: true, multiple: false, title: "Choose default export folder" } },
      {
        options: {
          directory: true,
          multiple: false,
          title: "Choose default export folder",
          defaultPath: "/home/me/Canvas exports",
        },
      },
    ]);
    assert.equal(await shown.textContent(), "/home/me/Canvas exports");

    await page.reload();
    await page.getByText("/home/me/Canvas exports").waitFor();
    await page.getByTitle("Reset to system default").click();
    assert.equal(await shown.textContent(), "System default (Downloads)");
    assert.equal(await page.getByTitle("Reset to system default").count(), 0);
    const reset = await page.evaluate(() => JSON.parse(localStorage.getItem("zirv-settings-storage")));
    assert.equal(reset.state.exportPath, "");
  });
});

describe("update check", () => {
  test("exactly one 'Failed to check for updates:' line about 3 s after start, and no toast", async () => {
    const started = Date.now();
    await page.goto(`${shared.server.origin}/`);
    await page.getByText("Workspace", { exact: true }).waitFor();
    const failures = () => consoleLines.filter((line) => line.text.startsWith("Failed to check for updates:"));
    await page.waitForTimeout(2500);
    assert.equal(failures().length, 0, "no check before 3 s");
    const deadline = started + 6000;
    while (failures().length === 0 && Date.now() < deadline) await page.waitForTimeout(100);
    const elapsed = Date.now() - started;
    assert.equal(failures().length, 1);
    assert.ok(elapsed >= 2900 && elapsed < 6000, `the check came after ${elapsed} ms`);
    assert.equal(failures()[0].type, "error");
    assert.match(failures()[0].text, /^Failed to check for updates: Command plugin:updater\|check not allowed by ACL$/);
    const checks = await page.evaluate(() => window.__fakeBridgeCalls.filter((call) => call.cmd === "plugin:updater|check"));
    assert.deepEqual(checks.map((call) => call.args), [{}]);

    // Moving between pages brings no second check.
    await page.getByRole("button", { name: "Settings" }).click();
    await page.getByRole("heading", { name: "Settings" }).waitFor();
    await page.getByText("Home", { exact: true }).click();
    await page.waitForTimeout(3500);
    assert.equal(failures().length, 1);
    assert.equal(await page.locator("[data-sonner-toast]").count(), 0, "no toast");
  });
});
