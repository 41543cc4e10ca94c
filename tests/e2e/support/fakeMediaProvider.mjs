// The media providers on 127.0.0.1, one server for all of them (point the test build's "openai"
// and "gemini" origins at it), answering as their public HTTP APIs do:
//   OpenAI  POST /v1/images/generations                     -> { data: [{ b64_json }] }
//           POST /v1/videos, GET /v1/videos/<id>             -> a Sora job, "in_progress" then "completed"
//           GET  /v1/videos/<id>/content                     -> the video's bytes
//   Gemini  POST /v1beta/models/<m>:generateContent?key=     -> an inlineData picture
//           POST /v1beta/models/<m>:predictLongRunning?key=  -> { name } of a long-running operation
//           GET  /v1beta/models/<m>/operations/<id>?key=     -> not done `pendingPolls` times, then done
//                                                               with the video's address on this host
//           GET  /v1beta/files/<id>:download?alt=media       -> the video's bytes (x-goog-api-key or key=)
// A wrong key gets the provider's own refusal. `failNext(kind, status, body)` makes the next
// request of a kind ("openai-image", "gemini-image", "veo", "veo-poll", "video-file", "sora",
// "sora-poll", "sora-content") answer that error instead (`openAiError`, `geminiError` make the
// bodies). Every request is recorded with its kind, its JSON body parsed.
import fs from "node:fs";
import http from "node:http";
import path from "node:path";
import { fileURLToPath } from "node:url";
import zlib from "node:zlib";

const here = path.dirname(fileURLToPath(import.meta.url));

/**
 * A real, playable clip: three seconds of a moving test pattern, 160 by 96, H.264 baseline in
 * MP4 (made with `gst-launch-1.0 videotestsrc num-buffers=30 pattern=ball !
 * video/x-raw,width=160,height=96,framerate=10/1,format=I420 ! x264enc ! video/x-h264,profile=baseline !
 * mp4mux faststart=true ! filesink location=clip.mp4`).
 */
export function sampleVideo() {
  return fs.readFileSync(path.join(here, "fixtures", "clip.mp4"));
}

const CRC_TABLE = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});

function crc32(bytes) {
  let c = 0xffffffff;
  for (const byte of bytes) c = CRC_TABLE[(c ^ byte) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

function pngChunk(type, data) {
  const head = Buffer.alloc(8);
  head.writeUInt32BE(data.length, 0);
  head.write(type, 4, "latin1");
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(Buffer.concat([head.subarray(4), data])), 0);
  return Buffer.concat([head, data, crc]);
}

/** A real PNG of `size` by `size` pixels in one RGB colour, so each answer can be told apart. */
export function samplePng([r, g, b] = [200, 40, 120], size = 8) {
  const header = Buffer.alloc(13);
  header.writeUInt32BE(size, 0);
  header.writeUInt32BE(size, 4);
  header.set([8, 2, 0, 0, 0], 8); // 8-bit RGB, no interlace
  const row = Buffer.from([0, ...Array.from({ length: size }, () => [r, g, b]).flat()]);
  const pixels = zlib.deflateSync(Buffer.concat(Array.from({ length: size }, () => row)));
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    pngChunk("IHDR", header),
    pngChunk("IDAT", pixels),
    pngChunk("IEND", Buffer.alloc(0)),
  ]);
}

/** The error bodies the two providers answer with. */
export const openAiError = (message, type = "invalid_request_error", code = null) => ({ error: { message, type, param: null, code } });
export const geminiError = (code, message, status) => ({ error: { code, message, status } });

/** Which kind of request a method and path are; undefined for none the providers have. */
function kindOf(method, pathname) {
  if (method === "POST" && pathname === "/v1/images/generations") return "openai-image";
  if (method === "POST" && pathname === "/v1/videos") return "sora";
  if (method === "GET" && /^\/v1\/videos\/[^/]+$/.test(pathname)) return "sora-poll";
  if (method === "GET" && /^\/v1\/videos\/[^/]+\/content$/.test(pathname)) return "sora-content";
  if (method === "POST" && /^\/v1beta\/models\/[^/]+:generateContent$/.test(pathname)) return "gemini-image";
  if (method === "POST" && /^\/v1beta\/models\/[^/]+:predictLongRunning$/.test(pathname)) return "veo";
  if (method === "GET" && /^\/v1beta\/models\/[^/]+\/operations\/[^/]+$/.test(pathname)) return "veo-poll";
  if (method === "GET" && /^\/v1beta\/files\/[^/]+:download$/.test(pathname)) return "video-file";
  return undefined;
}

/**
 * `openaiKey` and `geminiKey` are the keys it accepts; `image` the picture each image request
 * gets (a PNG), `video` the bytes of every generated video; a video job answers "not done"
 * `pendingPolls` times before it is done. `emptySoraJob` makes a finished Sora job carry no
 * address; `title` is the answer to a text request (a node's title). The last three can be
 * changed later through `settings`.
 */
export async function startFakeMediaProvider({
  openaiKey,
  geminiKey,
  image = samplePng(),
  video = sampleVideo(),
  pendingPolls = 1,
  emptySoraJob = false,
  title = "Fake Title",
} = {}) {
  const settings = { pendingPolls, emptySoraJob, title };
  const requests = [];
  const failures = [];
  const jobs = new Map(); // operation or job id -> polls answered
  let nextId = 1;
  let origin = "";

  const server = http.createServer((request, response) => {
    const chunks = [];
    request.on("data", (chunk) => chunks.push(chunk));
    request.on("end", () => {
      const url = new URL(request.url, "http://fake");
      const raw = Buffer.concat(chunks).toString("utf8");
      let body = raw;
      try {
        body = raw === "" ? undefined : JSON.parse(raw);
      } catch {}
      const kind = kindOf(request.method, url.pathname);
      requests.push({ kind, method: request.method, path: url.pathname, query: Object.fromEntries(url.searchParams), headers: request.headers, body });
      answer(kind, url, request, response, body);
    });
  });

  const json = (response, status, value) =>
    response.writeHead(status, { "Content-Type": "application/json; charset=UTF-8" }).end(JSON.stringify(value));

  function answer(kind, url, request, response, body) {
    if (kind === undefined) return json(response, 404, { error: { code: 404, message: `No such path: ${url.pathname}`, status: "NOT_FOUND" } });
    const gemini = !kind.startsWith("openai") && !kind.startsWith("sora");
    if (gemini) {
      const key = url.searchParams.get("key") ?? request.headers["x-goog-api-key"];
      if (key !== geminiKey) {
        return json(response, 400, geminiError(400, "API key not valid. Please pass a valid API key.", "INVALID_ARGUMENT"));
      }
    } else if (request.headers.authorization !== `Bearer ${openaiKey}`) {
      return json(response, 401, openAiError("Incorrect API key provided.", "invalid_request_error", "invalid_api_key"));
    }
    const failure = failures.findIndex((entry) => entry.kind === kind);
    if (failure >= 0) {
      const [{ status, body }] = failures.splice(failure, 1);
      return json(response, status, body);
    }

    const pngBase64 = image.toString("base64");
    const model = url.pathname.match(/^\/v1beta\/models\/([^/:]+)/)?.[1];
    switch (kind) {
      case "openai-image":
        return json(response, 200, { created: Math.floor(Date.now() / 1000), data: [{ b64_json: pngBase64, revised_prompt: "" }] });
      case "gemini-image":
        // generateContent without an image modality is a text request: a media node's title.
        if (!JSON.stringify(body?.generationConfig?.responseModalities ?? []).includes("IMAGE")) {
          return json(response, 200, { candidates: [{ content: { role: "model", parts: [{ text: settings.title }] }, finishReason: "STOP" }] });
        }
        return json(response, 200, {
          candidates: [{ content: { role: "model", parts: [{ inlineData: { mimeType: "image/png", data: pngBase64 } }] }, finishReason: "STOP" }],
          modelVersion: model,
        });
      case "veo": {
        const name = `models/${model}/operations/op${nextId++}`;
        jobs.set(name, 0);
        return json(response, 200, { name });
      }
      case "veo-poll": {
        const name = url.pathname.slice("/v1beta/".length);
        if (!jobs.has(name)) return json(response, 404, geminiError(404, "Operation not found.", "NOT_FOUND"));
        const polls = jobs.get(name) + 1;
        jobs.set(name, polls);
        if (polls <= settings.pendingPolls) return json(response, 200, { name });
        const file = `${origin}/v1beta/files/${name.split("/").pop()}:download?alt=media`;
        return json(response, 200, {
          name,
          done: true,
          response: {
            "@type": "type.googleapis.com/google.ai.generativelanguage.v1beta.PredictLongRunningResponse",
            generateVideoResponse: { generatedSamples: [{ video: { uri: file } }] },
          },
        });
      }
      case "video-file":
        if (url.searchParams.get("alt") !== "media") return json(response, 200, { file: { name: url.pathname } });
        return response.writeHead(200, { "Content-Type": "video/mp4", "Content-Length": video.length }).end(video);
      case "sora-content":
        return response.writeHead(200, { "Content-Type": "video/mp4", "Content-Length": video.length }).end(video);
      case "sora": {
        const id = `video_${nextId++}`;
        jobs.set(id, 0);
        return json(response, 200, { id, object: "video", status: "queued", progress: 0 });
      }
      case "sora-poll": {
        const id = url.pathname.split("/").pop();
        if (!jobs.has(id)) return json(response, 404, openAiError("Video not found."));
        const polls = jobs.get(id) + 1;
        jobs.set(id, polls);
        if (polls <= settings.pendingPolls) return json(response, 200, { id, object: "video", status: "in_progress", progress: 50 });
        const done = { id, object: "video", status: "completed", progress: 100 };
        return json(response, 200, settings.emptySoraJob ? done : { ...done, video: { url: `${origin}/v1/videos/${id}/content` } });
      }
    }
  }

  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  origin = `http://127.0.0.1:${server.address().port}`;
  return {
    origin,
    requests,
    settings,
    /** The requests of one kind, in order. */
    requestsOf: (kind) => requests.filter((entry) => entry.kind === kind),
    /** The next request of `kind` answers `status` with the JSON `body`. */
    failNext: (kind, status, body) => failures.push({ kind, status, body }),
    close: () =>
      new Promise((resolve) => {
        server.closeAllConnections();
        server.close(resolve);
      }),
  };
}
