// The home page in a real browser: the built page (dist/) with a
// fake desktop bridge. Run: npm run build && node --test tests/e2e/page/home.test.mjs
import { afterEach, beforeEach, describe, test } from "node:test";
import assert from "node:assert/strict";
import path from "node:path";
import { artefactDir, fakeBridgeScript, servedBrowser } from "./harness.mjs";

const shared = servedBrowser();
let context;
let page;

const DAY = 86_400_000;
const entry = (id, title, createdAt, updatedAt = createdAt, nodesCount = 0) => ({ id, title, createdAt, updatedAt, nodesCount });
const stored = async () =>
  page.evaluate(() => JSON.parse(localStorage.getItem("zirvant-workspace") ?? "null")?.state ?? null);

async function openHome(canvases = []) {
  await page.goto(`${shared.server.origin}/`);
  await page.evaluate((list) => {
    localStorage.clear();
    localStorage.setItem("zirvant-workspace", JSON.stringify({ state: { canvases: list, activeCanvasId: null }, version: 0 }));
  }, canvases);
  await page.goto(`${shared.server.origin}/`);
  await page.getByText("Workspace", { exact: true }).waitFor();
}

beforeEach(async () => {
  await context?.close();
  context = await shared.browser.newContext({ viewport: { width: 1280, height: 900 }, colorScheme: "dark" });
  await context.addInitScript(fakeBridgeScript({}));
  page = await context.newPage();
});
afterEach(async () => {
  await context?.close();
});

describe("home page", () => {
  test("create, open, duplicate and delete canvases; storage follows", async () => {
    await openHome();
    assert.equal(await page.getByTestId("count-line").textContent(), "0 Canvases");
    await page.getByRole("button", { name: "New Canvas" }).click();
    await page.waitForURL(/\/canvas$/);
    let state = await stored();
    assert.equal(state.canvases.length, 1);
    assert.equal(state.canvases[0].title, "Untitled Canvas");
    assert.equal(state.activeCanvasId, state.canvases[0].id);
    const firstId = state.canvases[0].id;

    await page.goBack();
    await page.getByTestId("canvas-card").first().waitFor();
    assert.equal(await page.getByTestId("count-line").textContent(), "1 Canvas");

    await page.getByRole("button", { name: "Canvas menu" }).click();
    await page.getByRole("menuitem", { name: "Duplicate" }).click();
    assert.equal(new URL(page.url()).pathname, "/");
    await page.getByText("Untitled Canvas (Copy)").waitFor();
    state = await stored();
    assert.deepEqual(state.canvases.map((canvas) => canvas.title), ["Untitled Canvas (Copy)", "Untitled Canvas"]);
    assert.equal(await page.getByTestId("count-line").textContent(), "2 Canvases");

    await page.getByRole("button", { name: "Canvas menu" }).nth(1).click();
    await page.getByRole("menuitem", { name: "Delete" }).click();
    assert.equal(new URL(page.url()).pathname, "/");
    await page.waitForFunction(() => document.querySelectorAll("[data-testid=canvas-card]").length === 1);
    state = await stored();
    assert.deepEqual(state.canvases.map((canvas) => canvas.title), ["Untitled Canvas (Copy)"]);
    assert.ok(!state.canvases.some((canvas) => canvas.id === firstId));

    await page.getByText("Untitled Canvas (Copy)").click();
    await page.waitForURL(/\/canvas$/);
    assert.equal((await stored()).activeCanvasId, state.canvases[0].id);
  });

  test("an unreadable date shows a placeholder, not a blank page", async () => {
    await openHome([entry("bad", "Broken dates", "not a date", "also not")]);
    await page.getByText("updated —").waitFor();
    assert.equal(await page.getByText("created —").count(), 1);
  });

  test("Ctrl+K, type, arrows and Enter open the chosen canvas", async () => {
    const now = Date.now();
    await openHome([
      entry("r1", "Recent Alpha", new Date(now - 60_000).toISOString()),
      entry("o1", "Old Plan", new Date(now - 5 * DAY).toISOString()),
      entry("r2", "Recent Plan", new Date(now - 120_000).toISOString()),
    ]);
    await page.keyboard.press("Control+k");
    const field = page.getByPlaceholder("Search for canvas...").last();
    await field.waitFor();
    await page.waitForFunction(() => document.activeElement?.getAttribute("placeholder") === "Search for canvas...");
    await page.keyboard.type("plan");
    assert.deepEqual(
      await page.getByRole("option").evaluateAll((rows) => rows.map((row) => row.querySelector(".text-lg").textContent)),
      ["Recent Plan", "Old Plan"],
    );
    assert.equal(await page.getByText("Recent Canvases").count(), 1);
    assert.equal(await page.getByText("Older", { exact: true }).count(), 1);
    await page.screenshot({ path: path.join(artefactDir, "home-palette-dark.png") });
    await page.keyboard.press("ArrowUp");
    assert.equal(await page.locator("[role=option][aria-selected=true]").textContent().then((text) => text.startsWith("Old Plan")), true);
    await page.keyboard.press("Enter");
    await page.waitForURL(/\/canvas$/);
    assert.equal((await stored()).activeCanvasId, "o1");
  });

  test("filter by a date range and clear it", async () => {
    const now = new Date();
    const daysAgo = (days) => new Date(now.getTime() - days * DAY).toISOString();
    await openHome([
      entry("today", "Made today", now.toISOString()),
      entry("old", "Made long ago", daysAgo(400)),
      entry("week", "Made this week", daysAgo(3)),
    ]);
    await page.getByRole("button", { name: "Filter by date" }).click();
    await page.getByRole("button", { name: "Today", exact: true }).click();
    await page.getByRole("button", { name: "Apply" }).click();
    assert.equal(await page.getByTestId("count-line").textContent(), "1 Canvas(Filtered)");
    assert.equal(await page.getByTestId("filter-dot").count(), 1);
    assert.deepEqual(await page.locator("[data-testid=canvas-card] h3").allTextContents(), ["Made today"]);

    await page.getByRole("button", { name: "Filter by date" }).click();
    await page.getByRole("button", { name: "Last 7 Days" }).click();
    await page.getByRole("button", { name: "Apply" }).click();
    assert.deepEqual(await page.locator("[data-testid=canvas-card] h3").allTextContents(), ["Made today", "Made this week"]);

    await page.getByRole("button", { name: "Filter by date" }).click();
    await page.getByRole("button", { name: "Yesterday" }).click();
    await page.screenshot({ path: path.join(artefactDir, "home-date-filter-dark.png") });
    await page.getByRole("button", { name: "Apply" }).click();
    await page.getByText("No canvases found in this date range.").waitFor();
    await page.getByRole("button", { name: "Clear Filters" }).click();
    assert.equal(await page.getByTestId("count-line").textContent(), "3 Canvases");
    assert.equal(await page.getByTestId("filter-dot").count(), 0);
    await page.screenshot({ path: path.join(artefactDir, "home-dark.png") });
  });
});
