// An OpenAI-compatible provider on 127.0.0.1: GET /v1/models and /models list its models to the
// one key it accepts. It records every request, the Authorization header included.
import http from "node:http";

export async function startFakeOpenAiProvider({ key, models }) {
  const requests = [];
  const server = http.createServer((request, response) => {
    requests.push({ method: request.method, path: request.url, authorization: request.headers.authorization });
    const origin = request.headers.origin;
    if (origin !== undefined) {
      response.setHeader("Access-Control-Allow-Origin", origin);
      response.setHeader("Access-Control-Allow-Headers", "Authorization, Content-Type");
    }
    if (request.method === "OPTIONS") return response.writeHead(204).end();
    const json = (status, value) => response.writeHead(status, { "Content-Type": "application/json" }).end(JSON.stringify(value));
    if (request.headers.authorization !== `Bearer ${key}`) {
      return json(401, { error: { message: "Incorrect API key provided.", type: "invalid_request_error" } });
    }
    if (request.method === "GET" && (request.url === "/v1/models" || request.url === "/models")) {
      return json(200, { object: "list", data: models.map((model) => ({ object: "model", owned_by: "fake", ...model })) });
    }
    json(404, { error: { message: "Unknown path." } });
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  return {
    origin: `http://127.0.0.1:${server.address().port}`,
    requests,
    close: () =>
      new Promise((resolve) => {
        server.closeAllConnections();
        server.close(resolve);
      }),
  };
}
