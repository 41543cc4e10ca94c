// Benchmark probes, run in every page at document start by the test build's --bench-page-script,
// before the page's own modules: the bytes of every local-storage write, the first frame that
// shows the flow's nodes, and on demand the frames drawn and the long tasks run.
(() => {
  const setItem = Storage.prototype.setItem;
  const encoder = new TextEncoder();
  let written = { bytes: 0, writes: 0, byKey: {} };
  const lastValues = new Map();
  Storage.prototype.setItem = function (key, value) {
    if (this === window.localStorage) {
      const bytes = encoder.encode(String(value)).length;
      written.bytes += bytes;
      written.writes++;
      written.byKey[key] = (written.byKey[key] ?? 0) + bytes;
      lastValues.set(String(key), String(value));
    }
    return setItem.call(this, key, value);
  };

  // A timer chain wakes every few milliseconds (timers nested this deep wait 4 ms); a wake-up
  // that came over 50 ms late marks a long task, as the Long Tasks API counts them.
  const LONG_TASK_MS = 50;

  /**
   * Measures from now until the first frame at which `done()` holds: the longest frame and the
   * number of frames, and the long tasks (their count, total and longest).
   */
  function measure(done) {
    return new Promise((resolve) => {
      const started = performance.now();
      let running = true;
      let last = started;
      const tasks = { count: 0, totalMs: 0, longestMs: 0 };
      const late = (now) => {
        const gap = now - last;
        last = now;
        if (gap <= LONG_TASK_MS) return;
        tasks.count++;
        tasks.totalMs += gap;
        tasks.longestMs = Math.max(tasks.longestMs, gap);
      };
      const tick = () => {
        late(performance.now());
        if (running) setTimeout(tick, 0);
      };
      setTimeout(tick, 0);
      let lastFrame = null;
      let longestFrame = 0;
      let frames = 0;
      const frame = () => {
        const now = performance.now();
        if (lastFrame !== null) longestFrame = Math.max(longestFrame, now - lastFrame);
        lastFrame = now;
        frames++;
        let finished = false;
        try {
          finished = !!done();
        } catch {
          finished = false;
        }
        if (!finished) {
          requestAnimationFrame(frame);
          return;
        }
        running = false;
        late(now);
        resolve({ elapsedMs: now - started, longestFrameMs: longestFrame, frames, longTasks: tasks });
      };
      requestAnimationFrame(frame);
    });
  }

  // The first frame at which the flow's nodes are all visible, watched from document start: a
  // check made later by the driver can only see that they are drawn, not since when.
  let nodesDrawn = null;
  const OPEN_WATCH_MS = 20000;
  const watchNodes = (now) => {
    const nodes = document.querySelectorAll(".react-flow__node");
    if (nodes.length > 0 && [...nodes].every((node) => getComputedStyle(node).visibility === "visible")) {
      nodesDrawn = { atMs: now, count: nodes.length };
      return;
    }
    if (now < OPEN_WATCH_MS) requestAnimationFrame(watchNodes);
  };
  requestAnimationFrame(watchNodes);

  Object.defineProperty(window, "__benchProbe", {
    value: Object.freeze({
      measure,
      nodesDrawn: () => nodesDrawn,
      resetWritten: () => {
        written = { bytes: 0, writes: 0, byKey: {} };
      },
      written: () => structuredClone(written),
      lastWritten: (key) => lastValues.get(key),
    }),
  });
})();
