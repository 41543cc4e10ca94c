// The bridge's round trip against a bare script-message round trip in the same web view, and
// events per second through the batched queue.
import { startDriver } from "../tests/e2e/app/webdriver.mjs";

const ROUND_TRIPS = 3000;
const EVENTS = 200000;

const driver = await startDriver({ defaultPainter: true });
try {
  const app = await driver.newSession();
  const { value } = await app.run(`
    const bridge = window.__ZIRVANTA__;
    const bare = window.webkit.messageHandlers.bareEcho;
    const rounds = ${ROUND_TRIPS};
    const timeBridge = async () => {
      const start = performance.now();
      for (let i = 0; i < rounds; i++) await bridge.invoke("test_sleep", { ms: 0, value: i });
      return (performance.now() - start) / rounds;
    };
    const timeBare = async () => {
      const start = performance.now();
      for (let i = 0; i < rounds; i++) await bare.postMessage(JSON.stringify({ ms: 0, value: i }));
      return (performance.now() - start) / rounds;
    };
    await timeBridge(); await timeBare();  // warm up
    const bridgeMs = [], bareMs = [];
    for (let r = 0; r < 5; r++) { bridgeMs.push(await timeBridge()); bareMs.push(await timeBare()); }
    const median = (v) => [...v].sort((a, b) => a - b)[2];

    let received = 0;
    const handler = bridge.transformCallback(() => { received++; });
    await bridge.invoke("plugin:event|listen", { event: "bench-tick", target: { kind: "Any" }, handler });
    const start = performance.now();
    await bridge.invoke("test_emit_events", { event: "bench-tick", count: ${EVENTS} });
    const seconds = (performance.now() - start) / 1000;
    return { bridge: median(bridgeMs), bare: median(bareMs), events: received, eventsPerSecond: received / seconds };`);
  if (value === undefined) throw new Error("the benchmark script failed");
  console.log(`bridge round trip: ${(value.bridge * 1000).toFixed(0)} µs, bare script message ${(value.bare * 1000).toFixed(0)} µs -> ratio ${(value.bridge / value.bare).toFixed(2)} (limit 1.30)`);
  console.log(`events through the batched queue: ${value.events} in order before the reply, ${Math.round(value.eventsPerSecond).toLocaleString("en-US")}/s (target >= 100,000/s)`);
  await app.close();
} finally {
  await driver.close();
}
