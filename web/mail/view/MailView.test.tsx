// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { buttonByText, byLabel, change, key, mount, press, typeInto, unmountAll } from "../../testing/dom";
import type { MailAgent, MailMessage, MailStatus } from "../types";

const fake = vi.hoisted(() => ({
  roster: [] as MailAgent[],
  sent: [] as [string, string][],
  paused: [] as boolean[],
  delivered: [] as string[],
}));
vi.mock("../roster", () => ({ useMailAgents: () => fake.roster }));
vi.mock("../mailActions", () => ({
  sendFromUser: (to: string, body: string) => (fake.sent.push([to, body]), Promise.resolve()),
  setMailPaused: (paused: boolean) => (fake.paused.push(paused), Promise.resolve(0)),
  deliverPair: (key: string) => (fake.delivered.push(key), Promise.resolve(0)),
}));

const { useMailStore } = await import("../mailStore");
const { useRefusedOutboxes } = await import("../refusedOutboxes");
const { MailView } = await import("./MailView");

const NOW = Date.now();
let counter = 0;
function note(from: string, to: string, minutesAgo: number, status: MailStatus = "delivered", extra = {}): MailMessage {
  return { id: `m${++counter}`, at: NOW - minutesAgo * 60_000, from, to, body: `note ${counter}`, status, ...extra };
}
const agent = (handle: string, paneId: string, fields: Partial<MailAgent> = {}): MailAgent => ({
  paneId,
  tabId: "t1",
  handle,
  name: "Claude Code",
  cwd: "/work/project",
  live: false,
  color: "rgb(1, 2, 3)",
  ...fields,
});

function show(messages: MailMessage[], paused = false) {
  useMailStore.setState({ messages, paused });
  return mount(<MailView />).host;
}
const conversation = (host: HTMLElement) => host.querySelector("section[aria-label^='Conversation between']")!;
const text = (element: Element) => element.textContent ?? "";

beforeEach(() => {
  localStorage.clear();
  fake.roster = [agent("claude-1", "p1"), agent("claude-2", "p2", { live: true })];
  fake.sent = [];
  fake.paused = [];
  fake.delivered = [];
  useRefusedOutboxes.setState({ refused: [] });
});
afterEach(unmountAll);

describe("the Mail view", () => {
  it("with no notes shows the empty state with its hint, and no count", () => {
    const host = show([]);
    expect(text(host)).toContain("No mail yet");
    expect(text(host)).toContain(
      "Open a pane's … menu and pick Message… to write to an agent. Agents reply by leaving a file in .korvel/mail/outbox.",
    );
    expect(host.querySelector("strong")?.textContent).toBe("Message…");
    expect(host.querySelector("nav")).toBeNull();
    expect(text(host.querySelector("header")!)).not.toContain("message");
  });

  it("counts notes and waiting ones in the header, with the loop guard's rule and its tooltip", () => {
    const header = (host: HTMLElement) => text(host.querySelector("header")!);
    expect(header(show([note("you", "claude-2", 1)]))).toContain("1 message");
    unmountAll();
    const host = show([
      note("you", "claude-2", 3),
      note("claude-1", "claude-2", 2, "held"),
      note("claude-2", "claude-1", 1, "paused"),
    ]);
    expect(header(host)).toContain("3 messages · 2 waiting");
    const rule = [...host.querySelectorAll("header span")].find(
      (s) => s.textContent === "Agents may trade 6 notes per 10 min",
    )!;
    expect(rule.getAttribute("title")).toBe("Past this, agents wait for you before they keep going");
  });

  it("lists threads newest first, selects the first, and shows another when picked", () => {
    const host = show([
      note("you", "claude-2", 30),
      note("claude-1", "claude-2", 5),
      note("claude-2", "you", 2, "delivered", { body: "All done.\nDetails below." }),
    ]);
    const threads = byLabel(host, "Threads");
    const rows = [...threads.querySelectorAll("button")];
    expect(rows.map((r) => r.getAttribute("aria-label"))).toEqual([
      "Thread between claude-2 and you",
      "Thread between claude-1 and claude-2",
    ]);
    expect(rows.map((r) => r.getAttribute("aria-current"))).toEqual(["true", null]);
    expect(text(rows[0]!)).toContain("2m");
    expect(text(rows[0]!)).toContain("claude-2: All done.");
    expect(text(rows[0]!)).not.toContain("Details");
    expect(conversation(host).getAttribute("aria-label")).toBe("Conversation between claude-2 and you");
    press(rows[1]!);
    expect(conversation(host).getAttribute("aria-label")).toBe("Conversation between claude-1 and claude-2");
    expect(byLabel(host, "Thread between claude-1 and claude-2").getAttribute("aria-current")).toBe("true");
  });

  it("selects the first thread again when the selected one is gone", () => {
    const host = show([note("you", "claude-2", 30), note("claude-1", "claude-2", 5)]);
    press(byLabel(host, "Thread between claude-2 and you"));
    change(() => useMailStore.setState({ messages: [note("claude-1", "claude-2", 5)] }));
    expect(conversation(host).getAttribute("aria-label")).toBe("Conversation between claude-1 and claude-2");
  });

  it("badges a thread with waiting notes", () => {
    const host = show([note("claude-1", "claude-2", 3, "held"), note("claude-1", "claude-2", 2, "paused")]);
    const badge = byLabel(host, "Threads").querySelector("[title='Waiting to be delivered']")!;
    expect(badge.textContent).toBe("2");
  });

  it("shows bodies, handles and folder names as text only", () => {
    const markup = "<img src=x onerror=alert(1)>";
    fake.roster = [agent("claude-2", "p2", { cwd: "/work/<b onclick=x>" })];
    const host = show([note("you", "claude-2", 1, "delivered", { body: `${markup}\nsecond line` })]);
    expect(host.querySelector("img, b")).toBeNull();
    expect(host.querySelector("[onerror], [onclick]")).toBeNull();
    const card = conversation(host).querySelector("[data-mail-note]")!;
    expect(card.textContent).toContain(markup);
    expect(text(byLabel(host, "Threads"))).toContain(`you: ${markup}`);
    expect(text(byLabel(host, "Threads"))).not.toContain("second line");
    expect(text(conversation(host).querySelector("header")!)).toContain("idle · <b onclick=x>");
  });

  it("a thread with an agent whose handle sorts after you: the agent is first, the composer writes to it, your notes on the right, no meter", () => {
    fake.roster = [agent("zed-1", "pz", { live: true })];
    const host = show([note("you", "zed-1", 4), note("zed-1", "you", 3)]);
    const section = conversation(host);
    expect(section.getAttribute("aria-label")).toBe("Conversation between zed-1 and you");
    const sides = [...section.querySelectorAll("[data-side]")].map((g) => g.getAttribute("data-side"));
    expect(sides).toEqual(["right", "left"]);
    expect(section.querySelector("[role='meter']")).toBeNull();
    expect(text(section.querySelector("header")!)).toContain("working · project");
    const field = byLabel<HTMLTextAreaElement>(section, "Write to zed-1");
    expect(field.placeholder).toBe("Write to zed-1…");
    typeInto(field, "  please look\n");
    key(field, "Enter");
    expect(fake.sent).toEqual([["zed-1", "please look"]]);
    expect(field.value).toBe("");
  });

  it("a thread between two agents writes to the one that sorts first and shows the loop guard's meter", () => {
    const host = show([
      ...Array.from({ length: 4 }, (_, i) =>
        note(i % 2 ? "claude-2" : "claude-1", i % 2 ? "claude-1" : "claude-2", 9 - i),
      ),
      note("claude-2", "claude-1", 20), // outside the ten minutes
    ]);
    const section = conversation(host);
    expect(section.getAttribute("aria-label")).toBe("Conversation between claude-1 and claude-2");
    expect(text(section)).toContain("4 of 6 notes");
    const meter = byLabel(section, "Loop guard");
    expect([
      meter.getAttribute("aria-valuemin"),
      meter.getAttribute("aria-valuemax"),
      meter.getAttribute("aria-valuenow"),
    ]).toEqual(["0", "6", "4"]);
    expect(meter.parentElement!.getAttribute("title")).toBe("4 of 6 agent notes used in the last 10 minutes");
    expect(meter.querySelectorAll("[data-filled]")).toHaveLength(4);
    const field = byLabel<HTMLTextAreaElement>(section, "Write to claude-1");
    typeInto(field, "   ");
    key(field, "Enter");
    press(byLabel(section, "Send"));
    expect(fake.sent).toEqual([]);
    typeInto(field, "stop for now");
    press(byLabel(section, "Send"));
    expect(fake.sent).toEqual([["claude-1", "stop for now"]]);
  });

  it("a thread whose agent left the grid says so and its composer is disabled", () => {
    fake.roster = [agent("claude-1", "p1")];
    const host = show([note("you", "claude-2", 1)]);
    const section = conversation(host);
    expect(text(section.querySelector("header")!)).toContain("gone from the grid");
    const field = byLabel<HTMLTextAreaElement>(section, "Write to claude-2");
    expect([field.disabled, field.placeholder]).toEqual([true, "claude-2 is no longer in the grid"]);
    expect(byLabel<HTMLButtonElement>(section, "Send").disabled).toBe(true);
  });

  it("marks waiting and failed cards with their reasons", () => {
    const host = show([
      note("claude-1", "claude-2", 4, "paused", { note: "Agent mail is paused" }),
      note("claude-1", "claude-2", 3, "held", { note: "claude-2's pane is not mounted" }),
      note("claude-1", "claude-2", 2, "unroutable"),
    ]);
    const cards = [...conversation(host).querySelectorAll("[data-mail-note]")];
    expect(cards.map((c) => c.lastElementChild!.textContent)).toEqual([
      "Paused, waiting for you",
      "claude-2's pane is not mounted",
      "No agent has this name",
    ]);
    // One group: the same sender three times.
    expect(conversation(host).querySelectorAll("[data-side]")).toHaveLength(1);
  });

  it("a held-only thread shows the waiting banner without a deliver button", () => {
    const host = show([note("you", "claude-2", 2, "held"), note("you", "claude-2", 1, "held")]);
    const banner = conversation(host).querySelector("[role='status']")!;
    expect(text(banner)).toBe("2 notes are waiting for an agent that is not working right now.");
    expect(banner.querySelector("button")).toBeNull();
  });

  it("while paused, a paused note's banner offers to deliver the thread's waiting mail for its pair", () => {
    const host = show([note("claude-2", "claude-1", 2, "paused"), note("claude-1", "claude-2", 1, "held")], true);
    const banner = conversation(host).querySelector("[role='status']")!;
    expect(text(banner)).toContain("Agent mail is paused. Unpause above, or deliver this thread's waiting mail now.");
    press(buttonByText(banner, "Deliver 2 notes now"));
    expect(fake.delivered).toEqual(["claude-1|claude-2"]);
  });

  it("the pause switch shows the store's switch and sets it", () => {
    const host = show([note("you", "claude-2", 1)], true);
    const toggle = byLabel(host, "Pause agent-to-agent mail");
    expect([toggle.getAttribute("role"), toggle.getAttribute("aria-checked"), toggle.textContent]).toEqual([
      "switch",
      "true",
      "Paused",
    ]);
    press(toggle);
    expect(fake.paused).toEqual([false]);
    unmountAll();
    const again = byLabel(show([], false), "Pause agent-to-agent mail");
    expect([again.getAttribute("aria-checked"), again.textContent]).toEqual(["false", "Pause"]);
    press(again);
    expect(fake.paused).toEqual([false, true]);
  });

  it("says which outboxes it does not watch, and why, whether there is mail or not", () => {
    const message = '"/work/project/.korvel/mail/outbox" is a link to somewhere else, so it is not used.';
    useRefusedOutboxes.setState({
      refused: [{ folder: "/work/project", path: "/work/project/.korvel/mail/outbox", message }],
    });
    for (const messages of [[], [note("you", "claude-1", 1)]]) {
      const host = show(messages);
      expect(text(host.querySelector("section[aria-label='Outboxes not watched']")!)).toBe(
        `Mail from agents in /work/project is not read: ${message}`,
      );
      unmountAll();
    }
    useRefusedOutboxes.setState({ refused: [] });
    expect(show([]).querySelector("section[aria-label='Outboxes not watched']")).toBeNull();
  });

  it.each([
    [
      "with its file",
      { path: "/w/.korvel/mail/inbox/1-claude-1-to-you.md" },
      "The whole note is in /w/.korvel/mail/inbox/1-claude-1-to-you.md",
    ],
    ["without a file", {}, "The rest was not kept."],
  ])("says under a cut note that it was cut, %s", (_case, extra, tail) => {
    const host = show([
      note("claude-1", "you", 1, "delivered", { body: "x".repeat(2000), fullLength: 5_242_880, ...extra }),
    ]);
    const card = conversation(host).querySelector("[data-mail-cut]")!;
    expect(text(card)).toBe(`Cut here: only the first 2,000 of 5,242,880 characters are kept in Mail. ${tail}`);
  });

  it("shows no cut notice under a whole note", () => {
    const host = show([note("claude-1", "you", 1)]);
    expect(conversation(host).querySelector("[data-mail-cut]")).toBeNull();
  });
});
