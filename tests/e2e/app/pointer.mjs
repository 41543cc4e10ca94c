// The user's mouse and eyes in the app tests: real X input (XTest) at points of the page, and the
// screen as X shows it, where a WebDriver screenshot (drawn afresh for the driver) would miss what
// the window really shows.
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { appBinary } from "./webdriver.mjs";

const tool = path.join(path.dirname(appBinary), "tests", "native", "xtest_pointer");

/** Runs pointer steps (see xtest_pointer.c); numbers may be given as numbers. */
export const pointer = (...steps) => execFileSync(tool, steps.flat().map(String));

/** The screen point of each page point: the window's place plus what the window draws above the page. */
export async function screenOf(app) {
  const rect = await app.rect();
  const chrome = await app.execute("return window.outerHeight - window.innerHeight");
  return ({ x, y }) => [Math.round(rect.x + x), Math.round(rect.y + chrome + y)];
}

/** The steps of a press and release at `point`. */
export const clickSteps = (at, point) => ["move", ...at(point), "wait", 150, "down", "wait", 60, "up", "wait", 250];

/** The steps of a drag from `from` to `to` in `count` moves, as a hand moves. */
export function dragSteps(at, from, to, count = 15) {
  const steps = ["move", ...at(from), "wait", 150, "down", "wait", 60];
  for (let i = 1; i <= count; i++) steps.push("move", ...at({ x: from.x + ((to.x - from.x) * i) / count, y: from.y + ((to.y - from.y) * i) / count }), "wait", 25);
  return [...steps, "wait", 100, "up", "wait", 250];
}

/** What the screen shows of the page's rectangle `box` ({x, y, width, height}, page pixels): rgb rows. */
export async function grabPage(app, box) {
  const at = await screenOf(app);
  const [x, y] = at(box);
  const file = path.join(fs.mkdtempSync(path.join(os.tmpdir(), "zirvanta-grab-")), "grab.ppm");
  try {
    pointer("grab", x, y, Math.round(box.width), Math.round(box.height), file);
    const bytes = fs.readFileSync(file);
    const header = /^P6\s+(\d+)\s+(\d+)\s+255\s/.exec(bytes.toString("latin1", 0, 40));
    return { width: Number(header[1]), height: Number(header[2]), rgb: bytes.subarray(header[0].length), ppm: bytes };
  } finally {
    fs.rmSync(path.dirname(file), { recursive: true, force: true });
  }
}

/**
 * What the screen shows of `box` once the window has drawn what the page holds: the same picture
 * twice in a row, a second apart, so that a scroll bar shown by a passing pointer has faded out
 * too (the bound only ends a hang). Its animations must hold still meanwhile.
 */
export async function grabSettled(app, box, timeoutMs = 30000) {
  const start = Date.now();
  let last = await grabPage(app, box);
  for (;;) {
    await new Promise((resolve) => setTimeout(resolve, 1000));
    const next = await grabPage(app, box);
    if (next.rgb.equals(last.rgb)) return next;
    if (Date.now() - start > timeoutMs) throw new Error("the screen kept changing");
    last = next;
  }
}

/** Writes a grab where ZIRVANTA_SHOTS points (a folder), as `name`.ppm, for the eye. */
export function keepGrab(grab, name) {
  const folder = process.env.ZIRVANTA_SHOTS;
  if (!folder) return;
  fs.mkdirSync(folder, { recursive: true });
  fs.writeFileSync(path.join(folder, `${name}.ppm`), grab.ppm);
}
