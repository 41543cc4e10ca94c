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

// A session bus that starts no service on demand: a keyring daemon that ends stays gone.
const BUS_WITHOUT_ACTIVATION = `<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:tmpdir=/tmp</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>`;

/**
 * Starts the bus and the keyring; `close()` ends both and removes their folder. Without
 * `activation` the bus starts no service by name.
 */
export async function startPrivateKeyring({ activation = true } = {}) {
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
  let config = ["--session"];
  if (!activation) {
    fs.writeFileSync(path.join(root, "bus.conf"), BUS_WITHOUT_ACTIVATION);
    config = [`--config-file=${path.join(root, "bus.conf")}`];
  }
  const bus = spawn("dbus-daemon", [...config, "--nofork", "--print-address=1"], { env, stdio: ["ignore", "pipe", "ignore"] });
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
  const stop = async (child) => {
    if (child.exitCode === null && child.signalCode === null) {
      child.kill();
      await new Promise((resolve) => child.once("exit", resolve));
    }
  };
  return {
    address,
    /** The environment of a process inside the private session: `secret-tool`, `gdbus`. */
    env,
    /** Ends the keyring daemon and keeps the bus: the Secret Service is gone. */
    stopDaemon: () => stop(keyring),
    close: async () => {
      for (const child of [keyring, bus]) await stop(child);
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
