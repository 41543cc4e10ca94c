// The settings page and the update check in the real app: the refused update check as the page
// console reports it (WebKit writes the test build's page console to standard error, which the driver
// passes on), and the export folder chosen through the native folder picker, answered from a script.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { startDriver } from "./webdriver.mjs";

const ELEMENT = "element-6066-11e4-a52e-4f735466cecf";
const UPDATE_CHECK_DELAY_MS = 3000;
const REFUSAL = "Failed to check for updates: Command plugin:updater|check not allowed by ACL";
const DEFAULT_SHOWN = "System default (Downloads)";

/** The console lines about the update check, as WebKit prints them ("… CONSOLE ERROR text"). */
const updateLines = (driver) => driver.stderr().split("\n").filter((line) => line.includes("Failed to check for updates:"));

const pageTime = (app) => app.execute("return performance.now()");

/** Clicks the element `selector` finds, as the user does. */
async function click(app, selector, using = "css selector") {
  const element = await app.post("/element", { using, value: selector });
  await app.post(`/element/${element[ELEMENT]}/click`);
}

/** Waits in the test for `condition`, which reads what the app wrote. */
async function until(condition, what) {
  for (let i = 0; !(await condition()); i++) {
    if (i > 300) throw new Error(`timed out waiting for ${what}`);
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}

describe("the update check and the settings page in the app", () => {
  let driver;
  let app;
  let root;
  let answers;
  let record;
  const entries = () => fs.readFileSync(record, "utf8").split("\n").filter(Boolean).map((line) => JSON.parse(line));
  const switches = () => [`--test-dialog-answers=${answers}`, `--test-record=${record}`];

  before(async () => {
    root = fs.mkdtempSync(path.join(os.tmpdir(), "zirvanta-settings-"));
    answers = path.join(root, "answers.json");
    record = path.join(root, "record.jsonl");
    fs.writeFileSync(answers, "{}");
    fs.writeFileSync(record, "");
    driver = await startDriver();
    app = await driver.newSession(switches());
  });
  after(async () => {
    await app?.close().catch(() => {});
    await driver?.close();
    if (root) fs.rmSync(root, { recursive: true, force: true });
  });

  it("logs the refused update check once, after 3 s, and shows no toast", async () => {
    // The output is read before the page's clock: a line already there while the clock is still
    // under the delay was written before it.
    let clockWhenSeen;
    await until(async () => {
      const seen = updateLines(driver).length > 0;
      clockWhenSeen = await pageTime(app);
      return seen;
    }, "the update check line");
    assert.ok(clockWhenSeen >= UPDATE_CHECK_DELAY_MS, `the check was logged by ${Math.round(clockWhenSeen)} ms after the page started`);
    assert.deepEqual(
      updateLines(driver).map((line) => line.replace(/^.*?CONSOLE /, "")),
      [`ERROR ${REFUSAL}`],
    );
    assert.equal(await app.execute(`return !!document.querySelector('section[aria-label^="Notifications"]')`), true);
    assert.equal(await app.execute("return document.querySelectorAll('[data-sonner-toast]').length"), 0, "no toast");

    // Moving between the pages of this load brings no second check.
    await click(app, 'button[aria-label="Settings"]');
    await app.waitFor(`return !!document.querySelector('[data-page="settings"]')`);
    const left = await pageTime(app);
    await click(app, '//button[normalize-space()="Home"]', "xpath");
    await app.waitFor("return location.pathname === '/' && !document.querySelector('[data-page=\"settings\"]')");
    await app.waitFor(`return performance.now() > ${left + UPDATE_CHECK_DELAY_MS + 1000}`, 20000);
    assert.equal(updateLines(driver).length, 1);
    assert.equal(await app.execute("return document.querySelectorAll('[data-sonner-toast]').length"), 0);
  });

  it("stores the folder the picker returns, opens the picker there next time, and resets it", async () => {
    const folder = path.join(root, "Canvas exports — ü");
    fs.mkdirSync(folder);
    const shown = `document.querySelector('[data-testid="export-path"]')?.textContent`;
    const stored = "JSON.parse(localStorage.getItem('zirv-settings-storage') ?? 'null')?.state?.exportPath";
    const resetButton = 'button[title="Reset to system default"]';
    const resetShown = `return !!document.querySelector('${resetButton}')`;
    const showsFolder = (text) => app.waitFor(`return ${shown} === ${JSON.stringify(text)}`);
    const pick = () => click(app, '//button[normalize-space()="Choose Folder"]', "xpath");
    const pickers = () => entries().filter((entry) => entry.dialog === "open");
    const closed = () => entries().filter((entry) => entry["dialog-closed"] === "file");

    await app.navigate("app://localhost/settings");
    await app.waitFor(`return document.querySelector('[role="tab"][aria-selected="true"]')?.textContent === "General"`);
    assert.equal(await app.execute(`return ${shown}`), DEFAULT_SHOWN);
    assert.equal(await app.execute(resetShown), false);

    fs.writeFileSync(answers, JSON.stringify({ open: folder }));
    await pick();
    await showsFolder(folder);
    assert.equal(await app.execute(`return ${stored}`), folder);
    assert.equal(await app.execute(resetShown), true);
    assert.equal(pickers().length, 1);
    const first = pickers()[0];
    assert.deepEqual([first.mode, first.multiple, first.title], ["folder", false, "Choose default export folder"]);
    assert.equal(first.folder, "", "no starting folder while none is stored");
    assert.deepEqual(closed().at(-1).paths, [folder]);

    // Cancelled: the picker opened in the stored folder, which stays.
    fs.writeFileSync(answers, JSON.stringify({ open: null }));
    await pick();
    await until(() => closed().length === 2, "the picker to close again");
    assert.equal(pickers()[1].folder, folder);
    assert.equal(closed()[1].paths, null);
    assert.equal(await app.execute(`return ${shown}`), folder);
    assert.equal(await app.execute(`return ${stored}`), folder);

    // The folder outlives the app; the reset stores the empty text.
    await app.close();
    app = await driver.newSession(switches());
    await app.navigate("app://localhost/settings");
    await showsFolder(folder);
    await click(app, resetButton);
    await showsFolder(DEFAULT_SHOWN);
    assert.equal(await app.execute(resetShown), false);
    assert.equal(await app.execute(`return ${stored}`), "");
  });
});
