import { describe, expect, it } from "vitest";
import type { MailAgent, MailMessage, MailStatus } from "../types";
import { composerHint, composerPlacement, composerRecipients } from "./composerRules";
import { relativeTime } from "./relativeTime";
import { cardStatusText, mailCountText, mailThreads, noteGroups, waitingBanner } from "./threads";

let counter = 0;
const note = (from: string, to: string, at: number, status: MailStatus = "delivered", extra = {}): MailMessage => ({
  id: `m${++counter}`,
  at,
  from,
  to,
  body: `${from} to ${to} at ${at}`,
  status,
  ...extra,
});

const agent = (handle: string, paneId: string, live = false): MailAgent => ({
  paneId,
  tabId: "t1",
  handle,
  name: "Claude Code",
  live,
  color: "var(--qx-accent-orange)",
});

const LIMIT = { cap: 6, windowMs: 600_000, minutes: 10 };

describe("relativeTime", () => {
  const now = 1_700_000_000_000;
  it.each([
    [0, "just now"],
    [44_000, "just now"],
    [44_499, "just now"],
    [45_000, "1m"],
    [59.4 * 60_000, "59m"],
    [89 * 60_000, "1h"],
    [90 * 60_000, "2h"],
    [23 * 3_600_000, "23h"],
    [36 * 3_600_000, "2d"],
    [-5_000, "just now"],
  ])("%d ms ago reads %s", (ago, text) => {
    expect(relativeTime(now - ago, now)).toBe(text);
  });
});

describe("mailThreads", () => {
  it("groups by pair either way, orders notes oldest first and threads by their last note, newest first", () => {
    const threads = mailThreads([
      note("claude-1", "claude-2", 30),
      note("you", "claude-1", 10),
      note("claude-2", "claude-1", 20),
      note("claude-1", "you", 50),
      note("codex-1", "claude-1", 40),
    ]);
    expect(threads.map((t) => t.key)).toEqual(["claude-1|you", "claude-1|codex-1", "claude-1|claude-2"]);
    expect(threads[2]!.messages.map((m) => m.at)).toEqual([20, 30]);
  });

  it.each([
    // "you" is always the second participant, even when it sorts first.
    ["you", "zed-1", "zed-1", "you"],
    ["claude-2", "you", "claude-2", "you"],
    // Between agents the handle that sorts first is the first participant.
    ["claude-2", "claude-1", "claude-1", "claude-2"],
    ["zed-1", "amp-1", "amp-1", "zed-1"],
  ])("a note from %s to %s is between %s and %s", (from, to, first, second) => {
    expect(mailThreads([note(from, to, 1)])[0]).toMatchObject({ first, second });
  });
});

describe("noteGroups", () => {
  it("joins consecutive notes of one sender only", () => {
    const list = [
      note("you", "claude-1", 1),
      note("you", "claude-1", 2),
      note("claude-1", "you", 3),
      note("you", "claude-1", 4),
    ];
    expect(noteGroups(list).map((g) => [g.from, g.messages.length])).toEqual([
      ["you", 2],
      ["claude-1", 1],
      ["you", 1],
    ]);
  });
});

describe("the header's count", () => {
  it.each([
    [[], ""],
    [["delivered"], "1 message"],
    [["delivered", "delivered", "unroutable"], "3 messages"],
    [["held", "delivered", "paused"], "3 messages · 2 waiting"],
  ] as [MailStatus[], string][])("%j reads %j", (statuses, text) => {
    expect(mailCountText(statuses.map((status, i) => note("you", "claude-1", i, status)))).toBe(text);
  });
});

describe("the waiting banner", () => {
  const thread = (...statuses: MailStatus[]) => statuses.map((status, i) => note("claude-1", "claude-2", i, status));
  it.each([
    [thread("delivered"), false, null],
    [thread("held"), false, { text: "One note is waiting for an agent that is not working right now." }],
    [
      thread("held", "held", "delivered"),
      true,
      { text: "2 notes are waiting for an agent that is not working right now." },
    ],
    [
      thread("delivered", "paused"),
      true,
      {
        text: "Agent mail is paused. Unpause above, or deliver this thread's waiting mail now.",
        deliver: "Deliver it now",
      },
    ],
    [
      thread("paused", "held", "paused"),
      false,
      {
        text: "These two traded 6 notes in 10 minutes, so the rest is waiting for you.",
        deliver: "Deliver 3 notes now",
      },
    ],
  ])("%#", (messages, paused, banner) => {
    expect(waitingBanner(messages, paused, LIMIT)).toEqual(banner);
  });
});

describe("a card's status line", () => {
  it.each([
    [{ status: "delivered" }, null],
    [{ status: "paused", note: "Agent mail is paused" }, "Paused, waiting for you"],
    [{ status: "held", note: "claude-2's pane is not mounted" }, "claude-2's pane is not mounted"],
    [{ status: "held" }, "Waiting for the agent to be working"],
    [{ status: "unroutable", note: "No agent is called zed-9" }, "No agent is called zed-9"],
    [{ status: "unroutable" }, "No agent has this name"],
  ] as [Pick<MailMessage, "status" | "note">, string | null][])("%j", (fields, text) => {
    expect(cardStatusText({ ...note("you", "claude-1", 1), ...fields })).toBe(text);
  });
});

describe("the message composer's rules", () => {
  it("offers every agent but the pane's own, compared by handle", () => {
    const roster = [agent("claude-1", "p1"), agent("claude-2", "p2"), agent("codex-1", "p3")];
    expect(composerRecipients(roster, roster[1]).map((a) => a.handle)).toEqual(["claude-1", "codex-1"]);
    expect(composerRecipients(roster, undefined)).toHaveLength(3);
    expect(composerRecipients([roster[0]!], roster[0])).toEqual([]);
  });

  it.each([
    [undefined, "Pick who this is for."],
    [agent("claude-2", "p2", true), "Saved to claude-2's folder and handed to it now."],
    [
      agent("claude-2", "p2", false),
      "claude-2 is not working right now. Saved to its folder and handed over when it is.",
    ],
  ])("hint for %j", (recipient, hint) => {
    expect(composerHint(recipient)).toBe(hint);
  });

  const view = { width: 1200, height: 800 };
  it.each([
    ["well inside: below, 4 px under the anchor", { left: 100, bottom: 40 }, { left: 100, top: 44 }],
    ["321 px above the bottom: still below", { left: 100, bottom: 479 }, { left: 100, top: 483 }],
    ["320 px above the bottom: above", { left: 100, bottom: 480 }, { left: 100, bottom: 342 }],
    [
      "at the very bottom: above, 22 px over the anchor's bottom",
      { left: 100, bottom: 790 },
      { left: 100, bottom: 32 },
    ],
    ["near the right edge: left at most width − 348", { left: 1000, bottom: 40 }, { left: 852, top: 44 }],
    ["right at the edge", { left: 852, bottom: 40 }, { left: 852, top: 44 }],
  ])("%s", (_what, anchor, placed) => {
    expect(composerPlacement(anchor, view)).toEqual({ width: 340, ...placed });
  });
});
