// A private, unlocked Secret Service for the app under test: its own session bus and a
// gnome-keyring-daemon whose keyrings live in a temporary folder. `withPrivateKeyring` makes it
// the session bus of what `fn` starts (the driver passes its environment on to the app).
import { spawn } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import readline from "node:readline";

async function firstLine(stream) {
  const lines = readline.createInterface({ input: stream });
  for await (const line of lines) {
    lines.close();
    return line.trim();
  }
  throw new Error("the process ended before writing a line");
}

/** Starts the bus and the keyring; `close()` ends both and removes their folder. */
export async function startPrivateKeyring() {
  const root = fs.mkdtempSync(path.join(os.tmpdir(), "zirvanta-keyring-"));
  fs.mkdirSync(path.join(root, "run"), { mode: 0o700 });
  const env = {
    ...process.env,
    HOME: root,
    XDG_DATA_HOME: path.join(root, "data"),
    XDG_CONFIG_HOME: path.join(root, "config"),
    XDG_RUNTIME_DIR: path.join(root, "run"),
  };
  delete env.DISPLAY; // no unlock prompt can ever appear
  const bus = spawn("dbus-daemon", ["--session", "--nofork", "--print-address=1"], { env, stdio: ["ignore", "pipe", "ignore"] });
  const address = await firstLine(bus.stdout);
  env.DBUS_SESSION_BUS_ADDRESS = address;
  const keyring = spawn("gnome-keyring-daemon", ["--foreground", "--unlock", "--components=secrets"], {
    env,
    stdio: ["pipe", "ignore", "ignore"],
  });
  keyring.stdin.end("keyring-password");
  // The password goes out through this process's event loop, so the wait must not block it.
  const waited = spawn("gdbus", ["wait", "--session", "--timeout", "60", "org.freedesktop.secrets"], { env, stdio: "ignore" });
  const status = await new Promise((resolve) => waited.once("exit", resolve));
  if (status !== 0) throw new Error("the private keyring did not start");
  return {
    address,
    close: async () => {
      for (const child of [keyring, bus]) {
        if (child.exitCode === null) {
          child.kill();
          await new Promise((resolve) => child.once("exit", resolve));
        }
      }
      fs.rmSync(root, { recursive: true, force: true });
    },
  };
}

/** Runs `fn` with the private keyring's bus as this process's session bus, then puts the old one back. */
export async function withSessionBus(address, fn) {
  const saved = process.env.DBUS_SESSION_BUS_ADDRESS;
  process.env.DBUS_SESSION_BUS_ADDRESS = address;
  try {
    return await fn();
  } finally {
    if (saved === undefined) delete process.env.DBUS_SESSION_BUS_ADDRESS;
    else process.env.DBUS_SESSION_BUS_ADDRESS = saved;
  }
}
