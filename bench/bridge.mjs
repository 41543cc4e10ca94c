// The bridge's round trip against a bare script-message round trip in the same web view, and
// events per second through the batched queue. Each script runs one chunk of round trips, the
// bridge's and the bare ones taking turns, so no script nears the driver's time limit on a
// loaded machine; the ratio is the median of the chunks' ratios.
import { execFileSync } from "node:child_process";
import { startDriver } from "../tests/e2e/app/webdriver.mjs";

const CHUNK = 300; // round trips of each kind in one script
const RUN = 50; // round trips of one kind before the other's turn
const CHUNKS = Number(process.env.BRIDGE_CHUNKS ?? 12);
const EVENTS = 200000;

// What the page calls. A short command (a key read's path, here an echo) runs on a shared
// thread; a command that may block (here a sleep of 0 ms, the path of a stream) starts a
// thread of its own; a call of a command that does not exist is answered where it arrives.
const CALLS = [
  { label: "short command", cmd: "test_echo", target: 1.3 },
  { label: "command on its own thread", cmd: "test_sleep", args: { ms: 0 } },
  { label: "refused (no such command)", cmd: "test_no_such_command", refused: true, target: 1.3 },
];

const uptime = () => execFileSync("uptime", { encoding: "utf8" }).trim();
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const us = (ms) => `${(ms * 1000).toFixed(0)} µs`;

const driver = await startDriver({ defaultPainter: true });
try {
  const app = await driver.newSession();
  await app.post("/timeouts", { script: 5 * 60 * 1000 });
  // One chunk: `rounds` round trips of `call` and as many bare ones, in runs of `RUN` taking
  // turns, so a change of the machine's load falls on both alike.
  const chunk = async (call, bareFirst) => {
    const { value, error } = await app.run(`
      const [call, rounds, run, startBare] = arguments;
      const bridge = window.__ZIRVANTA__;
      const bare = window.webkit.messageHandlers.bareEcho;
      const timeBridge = async (from) => {
        const start = performance.now();
        for (let i = from; i < from + run; i++) {
          const args = { ...call.args, value: i };
          if (call.refused) await bridge.invoke(call.cmd, args).then(() => { throw new Error("answered"); }, () => {});
          else await bridge.invoke(call.cmd, args);
        }
        return performance.now() - start;
      };
      const timeBare = async (from) => {
        const start = performance.now();
        for (let i = from; i < from + run; i++) await bare.postMessage(JSON.stringify({ ...call.args, value: i }));
        return performance.now() - start;
      };
      let bridgeMs = 0, bareMs = 0, bareFirst = startBare;
      for (let from = 0; from < rounds; from += run) {
        if (bareFirst) bareMs += await timeBare(from);
        bridgeMs += await timeBridge(from);
        if (!bareFirst) bareMs += await timeBare(from);
        bareFirst = !bareFirst;
      }
      return { bridgeMs: bridgeMs / rounds, bareMs: bareMs / rounds };`, call, CHUNK, RUN, bareFirst);
    if (error) throw new Error(`${call.cmd}: ${error}`);
    return value;
  };

  console.log(`Bridge round trip in the app's WebKitGTK view against a bare script message (${CHUNKS} chunks of ${CHUNK} each, alternating; medians)`);
  console.log(`  load before: ${uptime()}`);
  for (const call of CALLS) {
    await chunk(call, false); // warm up
    const bridgeMs = [];
    const bareMs = [];
    const ratios = [];
    for (let i = 0; i < CHUNKS; i++) {
      const value = await chunk(call, i % 2 === 1);
      bridgeMs.push(value.bridgeMs);
      bareMs.push(value.bareMs);
      ratios.push(value.bridgeMs / value.bareMs);
    }
    const target = call.target ? ` (limit ${call.target.toFixed(2)})` : "";
    console.log(`    ${call.label.padEnd(27)} ${us(median(bridgeMs))}, bare ${us(median(bareMs))} -> ratio ${median(ratios).toFixed(2)}${target}`);
  }

  const { value, error } = await app.run(`
    let received = 0;
    const bridge = window.__ZIRVANTA__;
    const handler = bridge.transformCallback(() => { received++; });
    await bridge.invoke("plugin:event|listen", { event: "bench-tick", target: { kind: "Any" }, handler });
    const start = performance.now();
    const answered = await bridge.invoke("test_emit_events", { event: "bench-tick", count: ${EVENTS} });
    const atReply = received;
    const seconds = (performance.now() - start) / 1000;
    return { answered, atReply, eventsPerSecond: atReply / seconds };`);
  if (error) throw new Error(`events: ${error}`);
  const inOrder = value.atReply === value.answered ? "all before the reply" : `only ${value.atReply} of ${value.answered} before the reply`;
  console.log(`    events through the batched queue: ${value.answered}, ${inOrder}, ${Math.round(value.eventsPerSecond).toLocaleString("en-US")}/s (target >= 100,000/s)`);
  console.log(`  load after:  ${uptime()}`);
  await app.close();
} finally {
  await driver.close();
}
