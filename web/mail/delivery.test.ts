import * as fs from "node:fs";
import * as os from "node:os";
import * as nodePath from "node:path";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { NodeFsHost } from "../files/testing/nodeFsHost";
import type { MailEnv } from "./mailEnv";
import type { MailStorePort } from "./mailStore";
import type { MailAgent, MailMessage } from "./types";

const host = vi.hoisted(() => ({
  home: "",
  fs: null as null | { invoke(cmd: string, args: unknown): Promise<unknown> },
}));
vi.mock("../bridge", () => ({
  invoke: (cmd: string, args?: Record<string, unknown>) =>
    cmd === "plugin:path|resolve_directory" && args?.directory === 21
      ? Promise.resolve(host.home)
      : host.fs!.invoke(cmd, args),
}));

const { saveUnderKorvel } = await import("../agents/saveUnderKorvel");
const { ingestOutboxFile, outboxRecipient, outboxSender, releasePair, releasePausedMail, retryHeldMail, sendMail } =
  await import("./delivery");

function memoryStore(): MailStorePort & { list: MailMessage[]; setPaused(paused: boolean): void } {
  let paused = false;
  const list: MailMessage[] = [];
  return {
    list,
    get messages() {
      return list;
    },
    get paused() {
      return paused;
    },
    setPaused: (value) => void (paused = value),
    record: (message) => void list.push(message),
    update: (id, fields) => {
      const index = list.findIndex((message) => message.id === id);
      const next: Record<string, unknown> = { ...list[index]!, ...fields };
      for (const key of Object.keys(next)) if (next[key] === undefined) delete next[key];
      list[index] = next as unknown as MailMessage;
    },
  };
}

const agent = (handle: string, paneId: string, cwd: string, live = true): MailAgent => ({
  paneId,
  tabId: "tab-1",
  handle,
  name: "Claude Code",
  cwd,
  live,
  color: "var(--qx-accent-orange)",
});

interface TestEnv extends MailEnv {
  roster: MailAgent[];
  /** Every keystroke batch typed, as [pane, text]. */
  typed: [string, string][];
  notes: [string, string][];
  mounted: Set<string>;
  clock: number;
}

function testEnv(roster: MailAgent[]): TestEnv {
  const env: TestEnv = {
    roster,
    typed: [],
    notes: [],
    mounted: new Set(roster.map((a) => a.paneId)),
    clock: 1_712_000_000_000,
    agents: () => env.roster,
    write: (name, content, folder, options) => saveUnderKorvel(name, content, folder, options),
    inject: (paneId, text) => {
      if (!env.mounted.has(paneId)) return false;
      env.typed.push([paneId, text]);
      return true;
    },
    submit: (paneId) =>
      new Promise((resolve) =>
        setTimeout(() => {
          env.typed.push([paneId, "\r"]);
          resolve();
        }, 400),
      ),
    now: () => env.clock,
    notify: (title, body) => void env.notes.push([title, body]),
  };
  return env;
}

let root: string;
let work: string;
beforeEach(() => {
  root = fs.mkdtempSync(nodePath.join(os.tmpdir(), "korvel-mail-"));
  host.home = nodePath.join(root, "home");
  work = nodePath.join(root, "project");
  fs.mkdirSync(host.home);
  fs.mkdirSync(work);
  host.fs = new NodeFsHost();
});
afterEach(async () => {
  // Every Enter still waiting is pressed, so no pane's typing is left waiting for the next test.
  if (vi.isFakeTimers()) await vi.runAllTimersAsync();
  vi.useRealTimers();
  fs.rmSync(root, { recursive: true, force: true });
});

const inbox = () => fs.readdirSync(nodePath.join(work, ".korvel", "mail", "inbox")).sort();

describe("sending", () => {
  it("delivers a note to the user at once, writes no file and notifies with its first line", async () => {
    const store = memoryStore();
    const env = testEnv([]);
    const sent = await sendMail(store, env, "claude-1", "you", `\n${"d".repeat(150)}\nsecond line`);
    expect(sent).toMatchObject({ from: "claude-1", to: "you", status: "delivered" });
    expect(sent.path).toBeUndefined();
    expect(sent.id).toMatch(/^mail-[0-9a-z]+-\d+$/);
    expect(env.notes).toEqual([["Mail from claude-1", "d".repeat(140)]]);
    expect(store.list).toEqual([sent]);
    expect(fs.existsSync(nodePath.join(work, ".korvel"))).toBe(false);
  });

  it("saves the whole of a long note to the user in the sender's folder, since the store keeps only its beginning", async () => {
    const store = memoryStore();
    const env = testEnv([agent("claude-1", "p1", work)]);
    const body = "line of a long report\n".repeat(20_000).trim();
    const sent = await sendMail(store, env, "claude-1", "you", body);
    const name = `${env.clock}-claude-1-to-you.md`;
    expect(sent).toMatchObject({ status: "delivered", path: nodePath.join(work, ".korvel", "mail", "inbox", name) });
    expect(inbox()).toEqual([name]);
    expect(fs.readFileSync(sent.path!, "utf8")).toContain(`\n\n${body}\n`);
    // A short one still has no file.
    await sendMail(store, env, "claude-1", "you", "short");
    expect(inbox()).toEqual([name]);
  });

  it("records a note to nobody of the roster as unroutable", async () => {
    const store = memoryStore();
    const sent = await sendMail(store, testEnv([agent("claude-1", "p1", work)]), "you", "claude-9", "hi");
    expect(sent).toMatchObject({ status: "unroutable", note: "No agent is called claude-9" });
    expect(store.list).toHaveLength(1);
  });

  it("records a note whose file cannot be saved as unroutable with the reason", async () => {
    const store = memoryStore();
    const env = testEnv([agent("claude-1", "p1", work)]);
    env.write = () => Promise.reject('Could not write "x": disk full. Nothing was written.');
    const sent = await sendMail(store, env, "you", "claude-1", "hi");
    expect(sent).toMatchObject({
      status: "unroutable",
      note: 'Could not save the message: Could not write "x": disk full. Nothing was written.',
    });
    expect(sent.path).toBeUndefined();
  });

  it("writes the inbox note into the recipient's folder and types the pointer line, then Enter", async () => {
    vi.useFakeTimers({ toFake: ["setTimeout"] });
    const store = memoryStore();
    const env = testEnv([agent("claude-1", "p1", work), agent("claude-2", "p2", work)]);
    const sent = await sendMail(store, env, "you", "claude-2", "Fix the build.");
    const name = `${env.clock}-you-to-claude-2.md`;
    expect(sent).toMatchObject({
      status: "delivered",
      path: nodePath.join(work, ".korvel/mail/inbox", name),
      paneId: "p2",
    });
    expect(sent.note).toBeUndefined();
    expect(fs.readFileSync(sent.path!, "utf8")).toContain("\nto: claude-2\nfrom: you\n");
    expect(fs.readFileSync(nodePath.join(work, ".korvel", ".gitignore"), "utf8")).toBe("*\n");
    const line = `Mail from the user: read .korvel/mail/inbox/${name} and act on it. To reply, write .korvel/mail/outbox/reply.md with first line "to: you".`;
    expect(env.typed).toEqual([["p2", line]]);
    await vi.advanceTimersByTimeAsync(399);
    expect(env.typed).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(env.typed).toEqual([
      ["p2", line],
      ["p2", "\r"],
    ]);
  });

  it("names the full path when the recipient's folder cannot take the note", async () => {
    const store = memoryStore();
    fs.writeFileSync(nodePath.join(work, ".korvel"), "in the way");
    const env = testEnv([agent("claude-1", "p1", work)]);
    const sent = await sendMail(store, env, "you", "claude-1", "hi");
    expect(sent.path!.startsWith(nodePath.join(host.home, ".korvel/mail/inbox/"))).toBe(true);
    expect(env.typed[0]![1]).toContain(`read ${sent.path} and act on it.`);
  });

  it("gives two notes of one pair in one millisecond two files, the second in the next millisecond", async () => {
    vi.useFakeTimers({ toFake: ["setTimeout"] });
    const store = memoryStore();
    const env = testEnv([agent("claude-1", "p1", work, false)]);
    const [first, second] = await Promise.all([
      sendMail(store, env, "you", "claude-1", "first"),
      sendMail(store, env, "you", "claude-1", "second"),
    ]);
    expect(inbox()).toEqual([`${env.clock}-you-to-claude-1.md`, `${env.clock + 1}-you-to-claude-1.md`]);
    const bodies = [first, second].map((m) => fs.readFileSync(m.path!, "utf8").trim().split("\n").at(-1));
    expect(bodies).toEqual(["first", "second"]);
    expect(first.path).not.toBe(second.path);
  });
});

describe("delivering", () => {
  const held = "claude-2 is not in an agent session right now. Delivered when it is.";

  it("holds a note while the recipient is not live and types it when a retry finds it live", async () => {
    vi.useFakeTimers({ toFake: ["setTimeout"] });
    const store = memoryStore();
    const env = testEnv([agent("claude-1", "p1", work), agent("claude-2", "p2", work, false)]);
    const sent = await sendMail(store, env, "you", "claude-2", "hi");
    expect(sent).toMatchObject({ status: "held", note: held });
    expect(await retryHeldMail(store, env)).toBe(0);
    env.roster[1]!.live = true;
    expect(await retryHeldMail(store, env)).toBe(1);
    expect(store.list[0]!.status).toBe("delivered");
    expect(store.list[0]!.note).toBeUndefined();
    expect(env.typed[0]![1]).toContain(`read .korvel/mail/inbox/${env.clock}-you-to-claude-2.md`);
  });

  it("holds a note whose pane has no terminal", async () => {
    const store = memoryStore();
    const env = testEnv([agent("claude-2", "p2", work)]);
    env.mounted.clear();
    expect(await sendMail(store, env, "you", "claude-2", "hi")).toMatchObject({
      status: "held",
      note: "claude-2's pane is not mounted",
    });
  });

  it("holds a note whose pointer line fails the safety check", async () => {
    const store = memoryStore();
    const odd = nodePath.join(root, "a@b");
    fs.mkdirSync(odd);
    fs.writeFileSync(nodePath.join(odd, ".korvel"), "in the way"); // the full path, with its "@", is named
    const env = testEnv([agent("claude-2", "p2", odd)]);
    host.home = odd.replace(/a@b$/, "a@b-home");
    fs.mkdirSync(host.home);
    expect(await sendMail(store, env, "you", "claude-2", "hi")).toMatchObject({
      status: "held",
      note: "The pointer line failed the safety check",
    });
    expect(env.typed).toEqual([]);
  });

  it("retries a held note into the pane it was addressed to, though its handle moved", async () => {
    vi.useFakeTimers({ toFake: ["setTimeout"] });
    const store = memoryStore();
    const env = testEnv([agent("claude-1", "pA", work), agent("claude-2", "pB", work, false)]);
    await sendMail(store, env, "you", "claude-2", "for B");
    // A pane opens before both: pB is claude-3 now, and claude-2 names pA.
    env.roster = [agent("claude-1", "pC", work), agent("claude-2", "pA", work), agent("claude-3", "pB", work)];
    env.mounted = new Set(["pA", "pB", "pC"]);
    expect(await retryHeldMail(store, env)).toBe(1);
    expect(env.typed.map(([pane]) => pane)).toEqual(["pB"]);
  });

  it("types the notes of one pane in one pass one after another: line, Enter 400 ms later, next line", async () => {
    vi.useFakeTimers({ toFake: ["setTimeout"] });
    const store = memoryStore();
    const env = testEnv([agent("claude-2", "p2", work, false), agent("codex-1", "p3", work, false)]);
    await sendMail(store, env, "you", "claude-2", "one");
    env.clock += 5;
    await sendMail(store, env, "you", "claude-2", "two");
    await sendMail(store, env, "you", "codex-1", "three");
    for (const a of env.roster) a.live = true;
    const pass = retryHeldMail(store, env);
    await vi.advanceTimersByTimeAsync(2000);
    expect(await pass).toBe(3);
    const inP2 = env.typed
      .filter(([pane]) => pane === "p2")
      .map(([, text]) => (text === "\r" ? "Enter" : text.slice(0, 40)));
    expect(inP2).toEqual([
      expect.stringContaining("Mail from the user: read"),
      "Enter",
      expect.stringContaining("Mail from the user: read"),
      "Enter",
    ]);
    expect(env.typed.filter(([pane]) => pane === "p3")).toHaveLength(2);
  });

  it("types a note sent while a pass is typing into the same pane after the pass's Enter", async () => {
    vi.useFakeTimers({ toFake: ["setTimeout"] });
    const store = memoryStore();
    const env = testEnv([agent("claude-2", "p2", work, false)]);
    await sendMail(store, env, "you", "claude-2", "held one");
    env.roster[0]!.live = true;
    const pass = retryHeldMail(store, env);
    const direct = sendMail(store, env, "you", "claude-2", "new one");
    const again = retryHeldMail(store, env); // the held note is in hand: not typed twice
    await vi.advanceTimersByTimeAsync(2000);
    await Promise.all([pass, direct, again]);
    await vi.advanceTimersByTimeAsync(400);
    expect(env.typed.map(([, text]) => (text === "\r" ? "Enter" : "line"))).toEqual(["line", "Enter", "line", "Enter"]);
  });
});

describe("the loop guard and pausing", () => {
  async function sixDelivered(store: MailStorePort, env: TestEnv) {
    for (let i = 0; i < 6; i++) {
      env.clock += 1000;
      const sending = sendMail(store, env, i % 2 ? "claude-2" : "claude-1", i % 2 ? "claude-1" : "claude-2", `n${i}`);
      await vi.advanceTimersByTimeAsync(400); // the pane's Enter before the next note to it
      expect((await sending).status).toBe("delivered");
    }
  }

  it("pauses the seventh note between two agents in ten minutes, and the user's release types it anyway", async () => {
    vi.useFakeTimers({ toFake: ["setTimeout"] });
    const store = memoryStore();
    const env = testEnv([agent("claude-1", "p1", work), agent("claude-2", "p2", work)]);
    await sixDelivered(store, env);
    env.clock += 1000;
    const seventh = await sendMail(store, env, "claude-1", "claude-2", "n6");
    expect(seventh).toMatchObject({ status: "paused", note: "claude-1 and claude-2 traded 6 notes, waiting for you" });
    expect(env.notes).toEqual([
      ["claude-1 and claude-2 are going back and forth", "6 notes in 10 minutes. Open Mail to let them continue."],
    ]);
    // A note from the user is neither paused nor counted.
    const fromYou = sendMail(store, env, "you", "claude-2", "from you");
    await vi.advanceTimersByTimeAsync(400);
    expect((await fromYou).status).toBe("delivered");

    // Unpausing runs the guard again: still tripped, paused again, with a new notification.
    expect(await releasePausedMail(store, env)).toBe(0);
    expect(env.notes).toHaveLength(2);

    const typedBefore = env.typed.length;
    await vi.advanceTimersByTimeAsync(5000);
    const release = releasePair(store, env, "claude-1|claude-2");
    await vi.advanceTimersByTimeAsync(400);
    expect(await release).toBe(1);
    expect(store.list.find((m) => m.id === seventh.id)).toMatchObject({ status: "delivered" });
    expect(env.typed.length).toBeGreaterThan(typedBefore);
  });

  it("pauses agent mail while the switch is on, never the user's", async () => {
    const store = memoryStore();
    store.setPaused(true);
    const env = testEnv([agent("claude-1", "p1", work), agent("claude-2", "p2", work)]);
    expect(await sendMail(store, env, "claude-1", "claude-2", "x")).toMatchObject({
      status: "paused",
      note: "Agent mail is paused",
    });
    expect((await sendMail(store, env, "you", "claude-2", "y")).status).toBe("delivered");
  });

  it("releasing a pair with three paused notes types them one after another, each with its own Enter", async () => {
    vi.useFakeTimers({ toFake: ["setTimeout"] });
    const store = memoryStore();
    store.setPaused(true);
    // Panes of their own: another test's typing into p2 may still wait on a real timer.
    const env = testEnv([agent("claude-1", "r1", work), agent("claude-2", "r2", work)]);
    const sent: MailMessage[] = [];
    for (const body of ["first", "second", "third"]) {
      env.clock += 1;
      sent.push(await sendMail(store, env, "claude-1", "claude-2", body));
    }
    expect(sent.map((m) => m.status)).toEqual(["paused", "paused", "paused"]);
    // A second press of the button while the first release is typing types no note twice.
    const release = releasePair(store, env, "claude-1|claude-2");
    const again = releasePair(store, env, "claude-1|claude-2");
    await vi.advanceTimersByTimeAsync(5000);
    expect((await release) + (await again)).toBe(3);
    const names = sent.map((m) => nodePath.basename(m.path!));
    expect(env.typed.map(([pane, text]) => [pane, text === "\r" ? "Enter" : text])).toEqual(
      names.flatMap((name) => [
        ["r2", expect.stringContaining(`read .korvel/mail/inbox/${name} and act on it.`)],
        ["r2", "Enter"],
      ]),
    );
    expect(store.list.map((m) => m.status)).toEqual(["delivered", "delivered", "delivered"]);
  });

  it("releasing a pair holds a note whose recipient is not live and leaves other pairs paused", async () => {
    const store = memoryStore();
    store.setPaused(true);
    const env = testEnv([
      agent("claude-1", "p1", work),
      agent("claude-2", "p2", work, false),
      agent("codex-1", "p3", work),
    ]);
    const toTwo = await sendMail(store, env, "claude-1", "claude-2", "x");
    const toCodex = await sendMail(store, env, "claude-1", "codex-1", "y");
    expect(await releasePair(store, env, "claude-1|claude-2")).toBe(0);
    expect(store.list.find((m) => m.id === toTwo.id)).toMatchObject({
      status: "held",
      note: "claude-2 is not in an agent session right now. Delivered when it is.",
    });
    expect(store.list.find((m) => m.id === toCodex.id)!.status).toBe("paused");
  });
});

describe("ingestOutboxFile", () => {
  it.each([
    ["the claimed sender that works in the folder", "to: claude-2\nfrom: claude-3\n\nhi", "claude-3"],
    ["the first agent of the folder when the claim is elsewhere", "to: claude-2\nfrom: claude-2\n\nhi", "claude-1"],
    ["the first agent of the folder without a claim", "to: claude-2\n\nhi", "claude-1"],
    ["the name fallback", "hi", "claude-3", "1712-claude-3-to-claude-2.md"],
  ])("sends as %s", async (_, text, sender, name = "reply.md") => {
    const other = nodePath.join(root, "other");
    fs.mkdirSync(other);
    const store = memoryStore();
    const env = testEnv([
      agent("claude-1", "p1", work),
      agent("claude-2", "p2", other),
      agent("claude-3", "p3", work + "/"),
    ]);
    const sent = await ingestOutboxFile(store, env, work, text, name);
    expect(sent).toMatchObject({ from: sender, to: "claude-2", body: "hi", status: "delivered" });
  });

  it("credits a note signed with an agent's name to that agent of a shared folder", async () => {
    const store = memoryStore();
    const env = testEnv([
      { ...agent("coordinator-1", "p1", work), name: "Coordinator" },
      { ...agent("builder-1", "p2", work), name: "Builder" },
      { ...agent("scout-1", "p3", work), name: "Scout" },
    ]);
    const sent = await ingestOutboxFile(store, env, work, "to: scout-1\nfrom: Builder\n\nfound it", "a.md");
    expect(sent).toMatchObject({ from: "builder-1", to: "scout-1", body: "found it" });
  });

  // A swarm's roles write to each other by role: "to: builder" reaches the one builder of the folder.
  it("delivers a note to a teammate named by role or name to that agent's handle", async () => {
    const store = memoryStore();
    const env = testEnv([
      { ...agent("coordinator-1", "p1", work), name: "Coordinator" },
      { ...agent("builder-1", "p2", work), name: "Builder" },
    ]);
    const sent = await ingestOutboxFile(store, env, work, "to: builder\nfrom: Coordinator\n\nbuild it", "a.md");
    expect(sent).toMatchObject({ from: "coordinator-1", to: "builder-1", body: "build it", status: "delivered" });
  });

  it("sends nothing from a folder where no agent works, and logs a file that is no note", async () => {
    const store = memoryStore();
    const env = testEnv([agent("claude-1", "p1", work)]);
    expect(await ingestOutboxFile(store, env, root, "to: claude-1\n\nhi", "reply.md")).toBeUndefined();
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    expect(await ingestOutboxFile(store, env, work, "just some words", "notes.md")).toBeUndefined();
    expect(warn).toHaveBeenCalledWith(expect.stringMatching(/^\[mail\] notes\.md .*not a mail note/));
    warn.mockRestore();
    expect(store.list).toEqual([]);
  });
});

describe("outboxSender", () => {
  const named = (handle: string, name: string): MailAgent => ({ ...agent(handle, handle, "/w"), name });
  const folder = [
    named("coordinator-1", "Coordinator"),
    named("builder-1", "Builder"),
    named("builder-2", "Builder"),
    named("scout-1", "Scout"),
    named("helper-1", "Helper Bot"),
    named("code-1", "Scout Two"),
  ];
  it.each([
    ["an exact handle", "builder-2", "builder-2"],
    ["the name of one agent, in any case", "Scout", "scout-1"],
    ["the lower-cased name", "coordinator", "coordinator-1"],
    ["a handle's base of one agent", "helper", "helper-1"],
    ["a name two agents share: the first", "Builder", "coordinator-1"],
    ["a claim naming nobody: the first", "reviewer", "coordinator-1"],
    ["a handle of no agent here: the first", "scout-2", "coordinator-1"],
    ["no claim: the first", undefined, "coordinator-1"],
  ])("picks for %s", (_, claim, handle) => {
    expect(outboxSender(folder, claim)?.handle).toBe(handle);
  });

  it("picks nobody in a folder without agents", () => {
    expect(outboxSender([], "Builder")).toBeUndefined();
  });
});

describe("outboxRecipient", () => {
  const named = (handle: string, name: string, cwd = "/w"): MailAgent => ({ ...agent(handle, handle, cwd), name });
  const here = [named("coordinator-1", "Coordinator"), named("builder-1", "Builder"), named("scout-1", "Scout")];
  const elsewhere = [named("builder-2", "Builder", "/other"), named("reviewer-1", "Reviewer", "/other")];
  const everyone = [...here, ...elsewhere];
  it.each([
    ["the user", "you", "you"],
    ["an exact handle, of any folder", "reviewer-1", "reviewer-1"],
    ["a role of one agent of the folder", "builder", "builder-1"],
    ["a name of one agent of the folder, in any case", "SCOUT", "scout-1"],
    ["a name of an agent of another folder only: kept", "Reviewer", "Reviewer"],
    ["a name nobody has: kept", "tester", "tester"],
  ])("resolves %s", (_, to, handle) => {
    expect(outboxRecipient(everyone, here, to)).toBe(handle);
  });

  it("keeps a name two agents of the folder share", () => {
    expect(outboxRecipient(everyone, [...here, named("builder-3", "Builder")], "builder")).toBe("builder");
  });
});
