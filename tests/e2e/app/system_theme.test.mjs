// The "system" theme in the real app follows the desktop's light or dark style at start: the
// settings portal's answer on the session bus (a fake one here, on a private bus that starts no
// service by itself), else GTK's own theme settings. Seen as the page sees it: the media query and
// the theme class on the html element.
import { spawn } from "node:child_process";
import { describe, it } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import readline from "node:readline";
import { startPrivateKeyring } from "./private_keyring.mjs";
import { appBinary, removeFolder, startDriver } from "./webdriver.mjs";

const fakePortal = path.join(path.dirname(appBinary), "tests", "native", "fake_portal");

/** Starts the fake portal answering `scheme` on the bus of `env`, once it owns the portal's name. */
async function startPortal(scheme, env) {
  const portal = spawn(fakePortal, [scheme], { env, stdio: ["ignore", "pipe", "inherit"] });
  const lines = readline.createInterface({ input: portal.stdout });
  for await (const line of lines) {
    if (line.trim() === "ready") break;
  }
  lines.close();
  return portal;
}

// portal: what the fake answers (none: no portal on the bus); gtk: the user's GTK settings.
const CASES = [
  { portal: "1", expect: "dark" },
  { portal: "2", expect: "light" },
  { portal: null, expect: "light" },
  { portal: "2", gtk: "gtk-application-prefer-dark-theme=1", expect: "light" },
  { portal: "0", gtk: "gtk-application-prefer-dark-theme=1", expect: "dark" },
  { portal: null, gtk: "gtk-theme-name=Adwaita-dark", expect: "dark" },
  { portal: "silent", gtk: "gtk-application-prefer-dark-theme=1", expect: "dark" },
];

describe('the "system" theme in the app', () => {
  for (const { portal, gtk, expect } of CASES) {
    it(`starts ${expect} with ${portal === null ? "no portal" : `a portal answering ${portal}`}${gtk ? ` and ${gtk}` : ""}`, async () => {
      const running = [];
      try {
        const bus = await startPrivateKeyring({ activation: false });
        running.push(() => bus.close());
        const config = fs.mkdtempSync(path.join(os.tmpdir(), "zirvanta-gtk-"));
        running.push(() => removeFolder(config));
        if (gtk) {
          fs.mkdirSync(path.join(config, "gtk-3.0"));
          fs.writeFileSync(path.join(config, "gtk-3.0", "settings.ini"), `[Settings]\n${gtk}\n`);
        }
        if (portal !== null) {
          const fake = await startPortal(portal, bus.env);
          running.push(() => fake.kill());
        }
        const driver = await startDriver({ env: { DBUS_SESSION_BUS_ADDRESS: bus.address, XDG_CONFIG_HOME: config } });
        running.push(() => driver.close());
        const app = await driver.newSession();
        running.push(() => app.close().catch(() => {}));
        await app.waitFor(`return document.readyState === "complete" && !!document.querySelector('[data-page="home"]')`);
        const seen = await app.execute(`return {
          theme: localStorage.getItem("zirvanta-theme"),
          dark: matchMedia("(prefers-color-scheme: dark)").matches,
          classes: [...document.documentElement.classList].filter((name) => name === "light" || name === "dark"),
        }`);
        assert.deepEqual(seen, { theme: null, dark: expect === "dark", classes: [expect] });
      } finally {
        for (const stop of running.reverse()) await stop();
      }
    });
  }
});
