// The relay requests against a small service on 127.0.0.1 that answers as told and keeps what
// it was sent, parsed as the real service would parse it.
import { createServer, type Server } from "node:http";
import { afterAll, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { configureVoice } from "./config";
import { cleanupTranscript, mayCarryToken, transcribe, transcribeCloud } from "./transcription";

interface Received {
  path: string;
  authorization: string | undefined;
  parts: [string, string | { name: string; type: string; bytes: Uint8Array }][];
  json: unknown;
}

let server: Server;
let origin = "";
let answer: { status: number; body: string } = { status: 200, body: '{"text":"hello"}' };
const received: Received[] = [];

beforeAll(async () => {
  server = createServer((request, response) => {
    const chunks: Buffer[] = [];
    request.on("data", (chunk: Buffer) => chunks.push(chunk));
    request.on("end", () => {
      void (async () => {
        const body = Buffer.concat(chunks);
        const type = request.headers["content-type"] ?? "";
        const entry: Received = {
          path: request.url ?? "",
          authorization: request.headers.authorization,
          parts: [],
          json: null,
        };
        if (type.startsWith("multipart/form-data")) {
          const form = await new Request("http://x/", {
            method: "POST",
            headers: { "content-type": type },
            body,
          }).formData();
          for (const [name, value] of form.entries())
            entry.parts.push([
              name,
              typeof value === "string"
                ? value
                : { name: value.name, type: value.type, bytes: new Uint8Array(await value.arrayBuffer()) },
            ]);
        } else if (body.length) entry.json = JSON.parse(body.toString("utf8"));
        received.push(entry);
        response.writeHead(answer.status, { "Content-Type": "application/json" });
        response.end(answer.body);
      })();
    });
  });
  await new Promise<void>((resolve) => server.listen(0, "127.0.0.1", resolve));
  const address = server.address();
  origin = `http://127.0.0.1:${typeof address === "object" && address ? address.port : 0}`;
});

afterAll(() => new Promise<void>((resolve) => server.close(() => resolve())));

beforeEach(() => {
  received.length = 0;
  answer = { status: 200, body: '{"text":"hello"}' };
  configureVoice({ platformUrl: `${origin}/`, getAuthToken: () => "tok-1", forceCloud: true });
});

describe("transcribeCloud", () => {
  it("posts the parts in order with the bearer, and no language for auto", async () => {
    const text = await transcribe({
      samples: new Float32Array([0.5, -0.5]),
      cloud: true,
      modelName: "m",
      language: "auto",
    });
    expect(text).toEqual({ text: "hello", source: "Cloud" });
    const [sent] = received;
    expect(sent?.path).toBe("/api/proxy/transcribe");
    expect(sent?.authorization).toBe("Bearer tok-1");
    expect(sent?.parts.map(([name]) => name)).toEqual(["provider", "model", "file"]);
    expect(sent?.parts.slice(0, 2)).toEqual([
      ["provider", "groq"],
      ["model", "whisper-large-v3-turbo"],
    ]);
    const file = sent?.parts[2]?.[1] as { name: string; type: string; bytes: Uint8Array };
    expect([file.name, file.type, file.bytes.length]).toEqual(["audio.wav", "audio/wav", 48]);
  });

  it("sends any other language as it is", async () => {
    await transcribeCloud(new Float32Array(1), "de");
    expect(received[0]?.parts.at(-1)).toEqual(["language", "de"]);
  });

  it.each([
    [403, '{"error":"no"}', "Cloud transcription not allowed for this account (403)."],
    [500, "{}", "Cloud transcription failed (500)."],
    [401, "{}", "Cloud transcription failed (401)."],
  ])("fails on status %i with its message", async (status, body, message) => {
    answer = { status, body };
    await expect(transcribeCloud(new Float32Array(1), null)).rejects.toThrow(message);
  });

  it("answers empty text when the answer has none", async () => {
    answer = { status: 200, body: "{}" };
    await expect(transcribeCloud(new Float32Array(1), null)).resolves.toBe("");
  });

  it("sends nothing without a token", async () => {
    configureVoice({ platformUrl: origin, getAuthToken: () => null });
    await expect(transcribeCloud(new Float32Array(1), null)).rejects.toThrow("Not connected to Korvel.");
    expect(received).toEqual([]);
  });

  it("names the address it could not reach", async () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    configureVoice({ platformUrl: "http://127.0.0.1:1", getAuthToken: () => "tok-1" });
    await expect(transcribeCloud(new Float32Array(1), null)).rejects.toThrow(
      /^Can't reach http:\/\/127\.0\.0\.1:1 to transcribe \(.+\)\. Check your connection and try again\.$/,
    );
  });

  it.each([
    ["https://cloud.example", true],
    ["http://127.0.0.1:4000", true],
    ["http://cloud.example", false],
    ["http://localhost.example", false],
    ["ftp://127.0.0.1", false],
    ["", false],
  ])("lets the token go to %j: %s", (base, allowed) => {
    expect(mayCarryToken(base)).toBe(allowed);
  });

  it("keeps the token from an address that is not https", async () => {
    configureVoice({ platformUrl: "http://cloud.example", getAuthToken: () => "tok-1" });
    await expect(transcribeCloud(new Float32Array(1), null)).rejects.toThrow("must use https");
    await expect(cleanupTranscript("text", "Be brief.")).resolves.toBe("text");
  });
});

describe("cleanupTranscript", () => {
  it("sends the instructions and the text to the model relay and takes the trimmed answer", async () => {
    answer = { status: 200, body: JSON.stringify({ choices: [{ message: { content: "  Clean text. " } }] }) };
    await expect(cleanupTranscript("raw text", "Fix it.")).resolves.toBe("Clean text.");
    expect(received[0]?.path).toBe("/api/proxy");
    expect(received[0]?.json).toEqual({
      provider: "groq",
      model: "llama-3.3-70b-versatile",
      payload: {
        model: "llama-3.3-70b-versatile",
        messages: [
          { role: "system", content: "Fix it." },
          { role: "user", content: "raw text" },
        ],
      },
    });
  });

  it.each([
    [500, "{}"],
    [200, JSON.stringify({ choices: [{ message: { content: "   " } }] })],
    [200, JSON.stringify({ choices: [] })],
  ])("keeps the text on status %i with %s", async (status, body) => {
    answer = { status, body };
    await expect(cleanupTranscript("raw text", "Fix it.")).resolves.toBe("raw text");
  });
});
