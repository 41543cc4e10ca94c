// A loopback stand-in for the Gemini API host's file download: one video at
// /v1beta/files/clip:download, given only to the right `x-goog-api-key`; every request recorded,
// with when it arrived and when its answer had been handed to the socket (epoch milliseconds).
import http from "node:http";

/** `size` bytes in which every byte value occurs, the same on every call. */
export function videoBytes(size) {
  const bytes = Buffer.alloc(size);
  let state = 2463534242;
  for (let i = 0; i < size; i++) {
    state ^= state << 13;
    state ^= state >>> 17;
    state ^= state << 5;
    bytes[i] = state & 0xff;
  }
  return bytes;
}

/** FNV-1a over the bytes: what the page and the test compare besides the length. */
export function checksum(bytes) {
  let hash = 0x811c9dc5;
  for (let i = 0; i < bytes.length; i++) hash = Math.imul(hash ^ bytes[i], 0x01000193) >>> 0;
  return hash;
}

const epochMs = () => performance.timeOrigin + performance.now();

export async function startVideoHost({ key, body }) {
  const requests = [];
  let served = body;
  let holdMs = 0;
  const server = http.createServer((request, response) => {
    const record = { method: request.method, url: request.url, headers: request.headers, arrivedAt: epochMs() };
    requests.push(record);
    response.once("finish", () => (record.answeredAt = epochMs()));
    request.resume();
    if (request.url !== "/v1beta/files/clip:download?alt=media") {
      response.writeHead(404).end();
    } else if (request.headers["x-goog-api-key"] !== key) {
      response.writeHead(403, { "Content-Type": "application/json" }).end('{"error":"bad key"}');
    } else {
      const bytes = served;
      setTimeout(() => response.writeHead(200, { "Content-Type": "video/mp4", "Content-Length": bytes.length }).end(bytes), holdMs);
    }
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  const origin = `http://127.0.0.1:${server.address().port}`;
  return {
    origin,
    videoUrl: `${origin}/v1beta/files/clip:download?alt=media`,
    requests,
    /** The video is `bytes` from the next request on. */
    serve: (bytes) => {
      served = bytes;
    },
    /** Each answer waits this long before its head is sent (0: at once). */
    holdAnswers: (ms) => {
      holdMs = ms;
    },
    close: () => new Promise((resolve) => server.close(resolve)),
  };
}
