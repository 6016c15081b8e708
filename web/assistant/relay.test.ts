import { afterAll, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { cutBytes, startFakeCloud, type FakeCloud } from "../../tests/fake-cloud/index.mjs";
import { contextText, fenceFor } from "./context";
import { historyOf, withPace, type LoggedMessage } from "./history";
import { resolveModel } from "./models";
import { createRelay, readEventStream, type RelayHandlers, type RelayRequest } from "./relay";

const TOKEN = "tok-assistant";
let cloud: FakeCloud;
let token: string | null;
let waits: number[];
let logged: unknown[];

beforeAll(async () => {
  cloud = await startFakeCloud({ tokens: [TOKEN] });
});
afterAll(() => cloud.close());
beforeEach(() => {
  cloud.reset();
  token = TOKEN;
  waits = [];
  logged = [];
});

// The wake wait is recorded and then taken at once: the tests check which wait was asked for.
function takeWaitAtOnce(run: () => void, ms: number) {
  waits.push(ms);
  const timer = setTimeout(run, 0);
  return () => clearTimeout(timer);
}

function relay(schedule: (run: () => void, ms: number) => () => void = takeWaitAtOnce) {
  return createRelay({
    platformUrl: cloud.origin,
    fetch: globalThis.fetch,
    loadAuthToken: () => Promise.resolve(),
    getAuthToken: () => token,
    schedule,
    logError: (message, error) => logged.push([message, error]),
  });
}

interface Outcome {
  text: string;
  thinking: number[];
  done: boolean;
  errors: string[];
}

function ask(request: Partial<RelayRequest> = {}): { outcome: Promise<Outcome>; cancel: () => void; seen: Outcome } {
  const seen: Outcome = { text: "", thinking: [], done: false, errors: [] };
  let settle: (outcome: Outcome) => void = () => {};
  const outcome = new Promise<Outcome>((resolve) => (settle = resolve));
  const handlers: RelayHandlers = {
    onToken: (piece) => (seen.text += piece),
    onThinking: (chars) => seen.thinking.push(chars),
    onDone: () => {
      seen.done = true;
      settle(seen);
    },
    onError: (message) => {
      seen.errors.push(message);
      settle(seen);
    },
  };
  const cancel = relay()(
    { provider: "orlund", model: "orlund", messages: [{ role: "user", content: "hi" }], context: {}, ...request },
    handlers,
  );
  return { outcome, cancel, seen };
}

const delta = (content: string) => `data: ${JSON.stringify({ choices: [{ delta: { content } }] })}\n`;

describe("reading the relay's event stream", () => {
  const helloThenDone = `${delta("Hé")}${delta("llo")}data: [DONE]\n${delta(" and more")}`;
  const eAt = Buffer.from(helloThenDone).indexOf(Buffer.from("é"));
  it.each([
    ["inside the two bytes of é", [eAt + 1]],
    ["inside a line and inside é", [10, eAt + 1, eAt + 20]],
    ["one byte a chunk around é", [eAt - 1, eAt, eAt + 1, eAt + 2, eAt + 3]],
  ])("a stream cut %s reads Héllo and nothing after [DONE]", async (_name, offsets) => {
    cloud.respond("POST", "/api/proxy", { chunks: cutBytes(helloThenDone, offsets) });
    const result = await ask().outcome;
    expect(result).toEqual({ text: "Héllo", thinking: [], done: true, errors: [] });
  });

  it("reads a last event that has no line feed after it", async () => {
    cloud.respond("POST", "/api/proxy", { chunks: cutBytes(`${delta("one ")}${delta("two").trimEnd()}`, [5]) });
    expect(await ask().outcome).toMatchObject({ text: "one two", done: true, errors: [] });
  });

  it.each([
    [{ error: { type: "overloaded" } }, "He did not answer this time. Give it a moment and try again."],
    [{ error: { message: "" } }, "He did not answer this time. Give it a moment and try again."],
    [{ error: { message: "quota used up" } }, "quota used up"],
  ])("an event with error %j reports %j and no done", async (event, message) => {
    cloud.setProxyScript([
      { data: { choices: [{ delta: { content: "part" } }] } },
      { data: event },
      { data: "[DONE]" },
    ]);
    const result = await ask().outcome;
    expect(result).toEqual({ text: "part", thinking: [], done: false, errors: [message] });
  });

  it("gives thinking counts, skips what is not data or not JSON, and keeps the order of the pieces", async () => {
    cloud.respond("POST", "/api/proxy", {
      chunks: cutBytes(
        [
          ": keep-alive",
          "event: ping",
          `data: ${JSON.stringify({ korvel: { thinking_chars: 1234 } })}`,
          "data: not json",
          "data:",
          `data: ${JSON.stringify({ choices: [{ delta: { content: "a" } }, { delta: { content: "" } }, { delta: { content: "b" } }] })}`,
          "data: [DONE]",
          "",
        ].join("\n"),
        [],
      ),
    });
    expect(await ask().outcome).toEqual({ text: "ab", thinking: [1234], done: true, errors: [] });
  });

  it("lets go of the body when [DONE] comes before its end", async () => {
    let pulled = 0;
    const stream = new ReadableStream<Uint8Array>({
      pull(controller) {
        pulled += 1;
        controller.enqueue(new TextEncoder().encode(pulled === 1 ? "data: [DONE]\n" : delta("late")));
      },
    });
    const tokens: string[] = [];
    const ended = await readEventStream(stream, { onToken: (t) => tokens.push(t), onDone() {}, onError() {} });
    expect(ended).toBeNull();
    expect(tokens).toEqual([]);
    expect(stream.locked).toBe(false);
  });
});

describe("whole answers and failures", () => {
  it.each([
    [
      "anthropic",
      { content: [{ type: "text", text: "one " }, { type: "tool_use" }, { type: "text", text: "two" }] },
      "one two",
    ],
    ["openai", { choices: [{ message: { content: "from choices" } }] }, "from choices"],
    ["google", { candidates: [{ content: { parts: [{ text: "gem" }, { text: "ini" }] } }] }, "gemini"],
  ] as const)("a %s answer in JSON gives its text", async (provider, body, text) => {
    cloud.respond("POST", "/api/proxy", { body });
    expect(await ask({ provider, model: "m" }).outcome).toEqual({ text, thinking: [], done: true, errors: [] });
  });

  it("an answer with no text is done without a piece", async () => {
    cloud.respond("POST", "/api/proxy", { body: { choices: [] } });
    expect(await ask({ provider: "openai", model: "m" }).outcome).toEqual({
      text: "",
      thinking: [],
      done: true,
      errors: [],
    });
  });

  it.each([
    ["orlund", [503, 200], [5000], "", "waking then answering"],
    ["orlund", [503, 503], [5000], "Orlund is still waking. Give him a few seconds and ask again.", ""],
    ["orlund", [502, 504], [5000], "Orlund is still waking. Give him a few seconds and ask again.", ""],
    ["openai", [503], [], "The model is still waking. Give it a few seconds and ask again.", ""],
    ["anthropic", [400], [], "Assistant request failed (400).", ""],
    ["orlund", [500], [], "Assistant request failed (500).", ""],
  ] as const)("%s answering %j waits %j and reports %j", async (provider, statuses, expectedWaits, error, text) => {
    for (const status of statuses)
      cloud.respond("POST", "/api/proxy", {
        status,
        body: status === 200 ? { choices: [{ message: { content: text } }] } : { detail: "x" },
        times: 1,
      });
    const result = await ask({ provider, model: "m" }).outcome;
    expect(waits).toEqual(expectedWaits);
    expect(result.errors).toEqual(error ? [error] : []);
    expect(result.text).toBe(text);
    expect(cloud.proxyBodies()).toHaveLength(statuses.length);
  });

  it.each([
    [{ error: "  Key missing for provider  " }, "Key missing for provider"],
    [{ error: "   " }, "Assistant request failed (400)."],
    ["not json at all", "Assistant request failed (400)."],
  ])("a refusal with the body %j reports %j", async (body, message) => {
    cloud.respond("POST", "/api/proxy", { status: 400, body });
    expect((await ask({ provider: "openai", model: "m" }).outcome).errors).toEqual([message]);
  });

  it("without a token reports the sign-in text and sends nothing", async () => {
    token = null;
    expect((await ask().outcome).errors).toEqual([
      "Not connected to Korvel. Open Settings → Platform Connection to sign in before using the Assistant.",
    ]);
    expect(cloud.requests()).toEqual([]);
  });

  it("a dropped connection is logged and reported as no answer", async () => {
    cloud.respond("POST", "/api/proxy", {
      status: 200,
      body: "{ cut",
      headers: { "Content-Type": "application/json" },
    });
    const result = await ask({ provider: "openai", model: "m" }).outcome;
    expect(result.errors).toEqual(["He did not answer this time. Give it a moment and try again."]);
    expect(logged[0]).toEqual(["[assistant] request failed", expect.anything()]);
  });

  it("sends the bearer and the body to /api/proxy", async () => {
    await ask({ provider: "openai", model: "gpt-4o" }).outcome;
    expect(cloud.requests().filter((r) => r.method === "POST")).toEqual([
      expect.objectContaining({ address: "/api/proxy", bearer: "valid" }),
    ]);
    expect(cloud.proxyBodies()[0]).toMatchObject({ provider: "openai", model: "gpt-4o", payload: { model: "gpt-4o" } });
  });
});

describe("cancelling", () => {
  it("a stream cancelled midway reports nothing more", async () => {
    cloud.setProxyScript([
      { data: { choices: [{ delta: { content: "first" } }] } },
      { data: { choices: [{ delta: { content: "late" } }] }, delayMs: 300 },
    ]);
    const { cancel, seen } = ask();
    await vi.waitFor(() => expect(seen.text).toBe("first"));
    cancel();
    await new Promise((resolve) => setTimeout(resolve, 500));
    expect(seen).toEqual({ text: "first", thinking: [], done: false, errors: [] });
  });

  it("a request cancelled during the wake wait sends no second attempt", async () => {
    cloud.respond("POST", "/api/proxy", { status: 503, times: 1 });
    let stopped = false;
    const requestAssistant = relay((_run, ms) => {
      waits.push(ms);
      return () => (stopped = true);
    });
    const reports: string[] = [];
    const cancel = requestAssistant(
      { provider: "orlund", model: "orlund", messages: [], context: {} },
      {
        onToken: () => reports.push("token"),
        onDone: () => reports.push("done"),
        onError: () => reports.push("error"),
      },
    );
    await vi.waitFor(() => expect(waits).toEqual([5000]));
    cancel();
    expect(stopped).toBe(true);
    await new Promise((resolve) => setTimeout(resolve, 100));
    expect(reports).toEqual([]);
    expect(cloud.proxyBodies()).toHaveLength(1);
  });
});

describe("the payload of each provider", () => {
  const messages = [{ role: "user" as const, content: "q" }];
  const context = { terminalOutput: "out" };
  const system = "# Focused terminal output (most recent)\n```\nout\n```";
  it.each([
    ["anthropic", context, { model: "m", max_tokens: 16000, system, messages }],
    ["anthropic", {}, { model: "m", max_tokens: 16000, system: "", messages }],
    [
      "orlund",
      context,
      { model: "m", stream: true, korvel_tools: true, messages: [{ role: "system", content: system }, ...messages] },
    ],
    ["orlund", {}, { model: "m", stream: true, korvel_tools: true, messages }],
    ["groq", context, { model: "m", max_tokens: 2048, messages: [{ role: "system", content: system }, ...messages] }],
  ] as const)("%s with context %j", async (provider, ctx, payload) => {
    await ask({ provider, model: "m", messages, context: ctx }).outcome;
    expect(cloud.proxyBodies()[0]).toEqual({ provider, model: "m", payload });
  });
});

describe("the context text", () => {
  it.each([
    ["no backticks", "```"],
    ["a pair `` only", "```"],
    ["a fence ``` inside", "````"],
    ["five ````` inside and ``` too", "``````"],
  ])("%s is fenced with %s", (text, fence) => {
    expect(fenceFor(text)).toBe(fence);
  });

  it("joins the sections present, cut to their limits", () => {
    const text = contextText({
      fileTree: Array.from({ length: 250 }, (_, i) => `f${i}`),
      files: [{ path: "a.ts", content: "x".repeat(7000) }],
      terminalOutput: "y".repeat(9000) + "END",
      agentRecord: "charter `````",
    });
    const sections = text.split("\n\n");
    expect(sections).toHaveLength(4);
    expect(sections[0]!.split("\n")).toHaveLength(201);
    expect(sections[1]).toBe(`# File: a.ts\n\`\`\`\n${"x".repeat(6000)}\n\`\`\``);
    expect(sections[2]).toMatch(/^# Focused terminal output \(most recent\)\n```\ny+END\n```$/);
    expect(sections[2]!.length).toBe("# Focused terminal output (most recent)\n```\n".length + 8000 + 4);
    expect(sections[3]).toBe(
      "# Graph agent under inspection (its recorded charter, activity and verdict)\n``````\ncharter `````\n``````",
    );
    expect(contextText({ fileTree: [], files: [], terminalOutput: "" })).toBe("");
  });
});

describe("the history sent with a message", () => {
  const exchange = (i: number): LoggedMessage[] => [
    { role: "user", text: `q${i}`, error: false },
    { role: "assistant", text: `a${i}`, error: false },
  ];
  it("keeps the last 20 exchanges, then the new message", () => {
    const log = Array.from({ length: 25 }, (_, i) => exchange(i)).flat();
    const sent = historyOf(log, "new");
    expect(sent).toHaveLength(41);
    expect(sent[0]).toEqual({ role: "user", content: "q5" });
    expect(sent.at(-1)).toEqual({ role: "user", content: "new" });
  });
  it("merges two user messages whose answer failed, and drops errors, empty ones and a leading answer", () => {
    const log: LoggedMessage[] = [
      { role: "assistant", text: "hello, I am here", error: false },
      { role: "user", text: "first", error: false },
      { role: "assistant", text: "⚠ failed", error: true },
      { role: "user", text: "second", error: false },
      { role: "assistant", text: "", error: false },
    ];
    expect(historyOf(log, "third")).toEqual([{ role: "user", content: "first\nsecond\nthird" }]);
  });
});

describe("the house model's pace and the stored model", () => {
  it.each([
    ["hello", "deep", "/deep hello"],
    ["hello", "fast", "/fast hello"],
    ["/fast hi", "deep", "/fast hi"],
    ["  /DEEP why", "fast", "  /DEEP why"],
    ["/deep", "fast", "/deep"],
    ["/fastest car", "deep", "/deep /fastest car"],
  ] as const)("%j at pace %s is sent as %j", (text, pace, sent) => {
    expect(withPace(text, pace)).toBe(sent);
  });
  it.each([
    ["gpt-4o", "GPT-4o"],
    [null, "Claude Sonnet 4.6"],
    ["gone-model", "Claude Sonnet 4.6"],
  ])("the stored id %j resolves to %s", (id, label) => {
    expect(resolveModel(id).label).toBe(label);
  });
});
