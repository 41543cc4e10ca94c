// The bundle's icons, rendered by the build, and the installed app: `cmake --install` of the
// test build into a temporary DESTDIR lays out what a Linux desktop expects (program, web-process
// extension, launcher entry, icons, metainfo); the entry and metainfo pass their validators; the
// installed program, started from there, opens its window with the extension from its library
// folder and an icon of every size; uninstalling leaves no file behind.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { checksum, startVideoHost, videoBytes } from "./fake_video_host.mjs";

const repoRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../../..");
const build = path.join(repoRoot, "build", "test");
const APP_ID = "com.tessik.Zirvanta";
const HICOLOR_SIZES = [16, 24, 32, 48, 64, 128, 256, 512];

const destdir = fs.mkdtempSync(path.join(os.tmpdir(), "zirvanta-install-"));
const prefix = /^CMAKE_INSTALL_PREFIX:PATH=(.*)$/m.exec(fs.readFileSync(path.join(build, "CMakeCache.txt"), "utf8"))[1];
const root = path.join(destdir, prefix);
// The driver starts the installed program, not the one in the build tree.
process.env.ZIRVANTA_TEST_APP = path.join(root, "bin", "Zirvanta");
const { appProcessesOf, startDriver } = await import("./webdriver.mjs");

function run(command, args, env = {}) {
  const result = spawnSync(command, args, { encoding: "utf8", env: { ...process.env, ...env }, maxBuffer: 64 << 20 });
  if (result.error) throw result.error;
  return { status: result.status, output: result.stdout + result.stderr };
}

/** Every file under `folder`, relative to it. */
function filesUnder(folder) {
  return fs.readdirSync(folder, { recursive: true, withFileTypes: true })
    .filter((entry) => !entry.isDirectory())
    .map((entry) => path.relative(folder, path.join(entry.parentPath, entry.name)))
    .sort();
}

/** A PNG file's width and height, from its header. */
function pngSize(file) {
  const head = fs.readFileSync(file).subarray(0, 24);
  assert.equal(head.toString("latin1", 1, 4), "PNG", `${file} is a PNG`);
  return [head.readUInt32BE(16), head.readUInt32BE(20)];
}

/** The keys of a desktop entry's main group. */
function desktopEntry(file) {
  const keys = {};
  for (const line of fs.readFileSync(file, "utf8").split("\n")) {
    const match = /^([A-Za-z]+)=(.*)$/.exec(line);
    if (match) keys[match[1]] = match[2];
  }
  return keys;
}

/**
 * The app's top-level window on the display: of the windows whose _NET_WM_PID is `pid`, the
 * largest (GTK also makes a tiny hidden leader window).
 */
function windowOf(pid) {
  const windows = [];
  for (const line of run("xwininfo", ["-root", "-tree"]).output.split("\n")) {
    const match = /^\s*(0x[0-9a-f]+) .*?\s(\d+)x(\d+)[+-]/.exec(line);
    if (!match) continue;
    const owner = /= (\d+)/.exec(run("xprop", ["-id", match[1], "_NET_WM_PID"]).output);
    if (owner && Number(owner[1]) === pid) windows.push({ id: match[1], area: Number(match[2]) * Number(match[3]) });
  }
  windows.sort((a, b) => b.area - a.area);
  return windows[0]?.id;
}

/** The pixel sizes an .ico file holds, from its directory (a width byte of 0 is 256). */
function icoSizes(file) {
  const bytes = fs.readFileSync(file);
  assert.deepEqual([bytes.readUInt16LE(0), bytes.readUInt16LE(2)], [0, 1], `${file} is an icon file`);
  return Array.from({ length: bytes.readUInt16LE(4) }, (_, i) => bytes[6 + 16 * i] || 256);
}

/** The element types of an .icns file, in order. */
function icnsTypes(file) {
  const bytes = fs.readFileSync(file);
  assert.equal(bytes.toString("latin1", 0, 4), "icns");
  assert.equal(bytes.readUInt32BE(4), bytes.length);
  const types = [];
  for (let at = 8; at < bytes.length; at += bytes.readUInt32BE(at + 4)) types.push(bytes.toString("latin1", at, at + 4));
  return types;
}

it("the build renders the bundle's icons from the one drawing", () => {
  const icons = path.join(build, "icons");
  assert.deepEqual(pngSize(path.join(icons, "32x32.png")), [32, 32]);
  assert.deepEqual(pngSize(path.join(icons, "128x128.png")), [128, 128]);
  assert.deepEqual(pngSize(path.join(icons, "128x128@2x.png")), [256, 256]);
  assert.deepEqual(icoSizes(path.join(icons, "icon.ico")), [16, 32, 128, 256]);
  // 16, 32 and 128 px as image and mask, then 256 and 512 px as PNG.
  assert.deepEqual(icnsTypes(path.join(icons, "icon.icns")), ["is32", "s8mk", "il32", "l8mk", "it32", "t8mk", "ic08", "ic09"]);
});

describe("the installed app", () => {
  const libraryFolder = () => filesUnder(root).find((file) => file.endsWith("/zirvanta/web-extensions/libzirvanta_web_extension.so"));

  before(() => {
    const installed = run("cmake", ["--install", build], { DESTDIR: destdir });
    assert.equal(installed.status, 0, installed.output);
  });
  after(() => fs.rmSync(destdir, { recursive: true, force: true }));

  it("lays out the program, its extension, the launcher entry, the icons and the metainfo under the prefix", () => {
    const files = filesUnder(root);
    const expected = [
      "bin/Zirvanta",
      `share/applications/${APP_ID}.desktop`,
      `share/icons/hicolor/scalable/apps/${APP_ID}.svg`,
      `share/metainfo/${APP_ID}.metainfo.xml`,
      ...HICOLOR_SIZES.map((size) => `share/icons/hicolor/${size}x${size}/apps/${APP_ID}.png`),
    ];
    for (const file of expected) assert.ok(files.includes(file), `${file} is installed (found ${files.join(", ")})`);
    assert.match(libraryFolder() ?? "", /^lib(\/[^/]+)?\/zirvanta\/web-extensions\//);
    for (const size of HICOLOR_SIZES) {
      assert.deepEqual(pngSize(path.join(root, `share/icons/hicolor/${size}x${size}/apps/${APP_ID}.png`)), [size, size]);
    }
    fs.accessSync(path.join(root, "bin/Zirvanta"), fs.constants.X_OK);
  });

  it("has a launcher entry and metainfo that their validators pass, naming the installed program and icon", () => {
    const desktop = path.join(root, `share/applications/${APP_ID}.desktop`);
    const metainfo = path.join(root, `share/metainfo/${APP_ID}.metainfo.xml`);
    const validated = run("desktop-file-validate", [desktop]);
    assert.equal(validated.status, 0, validated.output);
    assert.doesNotMatch(validated.output, /error|warning/, validated.output);
    const checked = run("appstreamcli", ["validate", "--no-net", metainfo]);
    assert.equal(checked.status, 0, checked.output);

    const entry = desktopEntry(desktop);
    assert.equal(entry.Exec, path.join(prefix, "bin", "Zirvanta"));
    assert.equal(entry.Icon, APP_ID);
    assert.ok(entry.Categories && entry.Keywords, "Categories and Keywords are given");
    assert.match(fs.readFileSync(metainfo, "utf8"), new RegExp(`<launchable type="desktop-id">${APP_ID}.desktop</launchable>`));
  });

  describe("started from the install", () => {
    const KEY = "AIza-install-video-key";
    const body = videoBytes(1024 * 1024);
    let driver;
    let app;
    let host;
    let config;
    before(async () => {
      host = await startVideoHost({ key: KEY, body });
      config = fs.mkdtempSync(path.join(os.tmpdir(), "zirvanta-install-origins-"));
      const origins = path.join(config, "origins.json");
      fs.writeFileSync(origins, JSON.stringify({ gemini: host.origin }));
      driver = await startDriver({ keyring: true });
      app = await driver.newSession([`--test-provider-origins=${origins}`]);
      const saved = await app.run(`return await window.__ZIRVANTA__.invoke("save_api_key", { provider: "gemini", key: args[0] })`, KEY);
      assert.equal(saved.error, undefined);
    });
    after(async () => {
      await app?.close().catch(() => {});
      await driver?.close();
      await host?.close();
      if (config) fs.rmSync(config, { recursive: true, force: true });
    });

    it("hands a video's bytes over through the installed web-process extension", async () => {
      const { value, error } = await app.run(
        `const reads = [];
         const arrayBuffer = Response.prototype.arrayBuffer;
         Response.prototype.arrayBuffer = function () { reads.push(this.url); return arrayBuffer.call(this); };
         try {
           const answer = await window.__ZIRVANTA__.invoke("proxy_video", { url: args[0], provider: "google" });
           let hash = 0x811c9dc5;
           for (let i = 0; i < answer.length; i++) hash = Math.imul(hash ^ answer[i], 0x01000193) >>> 0;
           return { isBytes: answer instanceof Uint8Array, length: answer.length, hash, reads: reads.length };
         } finally {
           Response.prototype.arrayBuffer = arrayBuffer;
         }`,
        host.videoUrl,
      );
      assert.equal(error, undefined);
      // No read through the app scheme: the extension, found in the library folder, took them.
      assert.deepEqual(value, { isBytes: true, length: body.length, hash: checksum(body), reads: 0 });
    });

    it("opens a window of the entry's StartupWMClass whose _NET_WM_ICON holds the large sizes too", () => {
      const [pid] = appProcessesOf(driver.home);
      assert.ok(pid, "the installed program runs");
      const window = windowOf(pid);
      assert.ok(window, `a window of process ${pid}`);
      // Read whole: xprop's own length limit cuts the property after the 128 px icon.
      const props = run("xprop", ["-len", String(1 << 24), "-id", window, "WM_CLASS", "_NET_WM_ICON"]).output;
      const wmClass = /WM_CLASS\(STRING\) = "([^"]*)", "([^"]*)"/.exec(props);
      const entry = desktopEntry(path.join(root, `share/applications/${APP_ID}.desktop`));
      assert.equal(wmClass?.[2], entry.StartupWMClass, props.slice(0, 200));
      const sizes = [...props.matchAll(/Icon \((\d+) x (\d+)\)/g)].map((match) => [Number(match[1]), Number(match[2])]);
      assert.deepEqual(sizes, [16, 32, 48, 64, 128, 256].map((size) => [size, size]));
    });
  });

  it("uninstalls every file it installed", () => {
    assert.ok(libraryFolder(), "installed before");
    const removed = run("cmake", ["--build", build, "--target", "uninstall"], { DESTDIR: destdir });
    assert.equal(removed.status, 0, removed.output);
    assert.deepEqual(filesUnder(destdir), []);
    assert.ok(!fs.readdirSync(root, { recursive: true }).some((name) => name.endsWith("zirvanta")), "the program's library folder is gone");
  });
});
