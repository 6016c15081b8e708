import { describe, expect, it } from "vitest";
import {
  inboxFileName,
  inboxNoteText,
  inboxPointerPath,
  loopGuard,
  mailPointerLine,
  pairKey,
  parseOutboxNote,
} from "./notes";
import type { MailMessage } from "./types";

describe("parseOutboxNote", () => {
  it.each([
    [
      "the two headers and a body",
      "to: claude-2\nfrom: claude-1\n\nPlease review.",
      "reply.md",
      { to: "claude-2", from: "claude-1", body: "Please review." },
    ],
    [
      "comments and blank lines at the top",
      "# my reply\n\n  # another\nto: you\nDone.",
      "reply.md",
      { to: "you", body: "Done." },
    ],
    [
      "no blank after to",
      "to:builder-1\nBuilt it.\nAll tests pass.",
      "r.md",
      { to: "builder-1", body: "Built it.\nAll tests pass." },
    ],
    [
      "upper case and spaces",
      "  TO:   Claude-2   \r\nFrom: Scout-1\r\n\r\nHi\r\n",
      "r.md",
      { to: "claude-2", from: "scout-1", body: "Hi" },
    ],
    ["a from that is no handle is dropped", "to: a-1\nfrom: the scout\nbody", "r.md", { to: "a-1", body: "body" }],
    ["other headers are dropped", "to: a-1\nsubject: x\npriority: high\n\nbody", "r.md", { to: "a-1", body: "body" }],
    [
      "a body line of the form word: text is taken for a header",
      "to: a-1\nNote: the build is red\nFix it.",
      "r.md",
      { to: "a-1", body: "Fix it." },
    ],
    [
      "a second to ends the headers",
      "to: a-1\nfrom: b-1\nto: c-1\nsubject: kept\nbody",
      "r.md",
      { to: "a-1", from: "b-1", body: "subject: kept\nbody" },
    ],
    [
      "a header line after the body is body",
      "to: a-1\n\nHello\nfrom: b-2",
      "r.md",
      { to: "a-1", body: "Hello\nfrom: b-2" },
    ],
    ["no body is no note", "to: a-1\nfrom: b-1\n\n", "r.md", null],
    ["no to line is no note", "Hello there", "reply.md", null],
    ["a handle must start with a letter or digit", "to: -a\nbody", "reply.md", null],
    ["two handles on the to line are no note", "to: a-1 b-1\nbody", "reply.md", null],
    [
      "the name fallback",
      "Look at the failing test.",
      "1712345678901-scout-1-to-builder-1.md",
      { from: "scout-1", to: "builder-1", body: "Look at the failing test." },
    ],
    [
      "the name fallback, the first handle as short as possible",
      "x",
      "1-a-to-b-to-c.md",
      { from: "a", to: "b-to-c", body: "x" },
    ],
    [
      "the name fallback, any case",
      "  x  ",
      "1-Scout-1-To-Builder-1.MD",
      { from: "scout-1", to: "builder-1", body: "x" },
    ],
    ["the name fallback needs text", "  \n ", "1712345678901-scout-1-to-builder-1.md", null],
    ["the name fallback needs digits first", "x", "scout-1-to-builder-1.md", null],
  ])("%s", (_, text, name, expected) => {
    expect(parseOutboxNote(text, name)).toEqual(expected);
  });
});

describe("inboxPointerPath", () => {
  it.each([
    ["/w/p/.korvel/mail/inbox/1-you-to-a-1.md", "/w/p", ".korvel/mail/inbox/1-you-to-a-1.md"],
    ["/w/p/.korvel/mail/inbox/1-you-to-a-1.md", "/w/p/", ".korvel/mail/inbox/1-you-to-a-1.md"],
    ["C:\\w\\p\\.korvel\\mail\\inbox\\1.md", "C:\\w\\p", ".korvel/mail/inbox/1.md"],
    ["C:\\w\\p\\.korvel\\mail\\inbox\\1.md", "C:/w/p\\", ".korvel/mail/inbox/1.md"],
    ["/home/u/.korvel/mail/inbox/1.md", "/w/p", "/home/u/.korvel/mail/inbox/1.md"],
    ["/w/p/sub/.korvel/mail/inbox/1.md", "/w/p", "/w/p/sub/.korvel/mail/inbox/1.md"],
    ["/w/p/.korvel/other/1.md", "/w/p", "/w/p/.korvel/other/1.md"],
    ["/w/p/.korvel/mail/inbox/1.md", undefined, "/w/p/.korvel/mail/inbox/1.md"],
  ])("%s for %s is %s", (path, folder, expected) => {
    expect(inboxPointerPath(path, folder)).toBe(expected);
  });
});

describe("the inbox note and the pointer line", () => {
  it("writes the nine lines of an inbox note", () => {
    const at = Date.UTC(2024, 3, 5, 6, 7, 8, 9);
    expect(inboxFileName(at, "you", "claude-2")).toBe(`${at}-you-to-claude-2.md`);
    expect(inboxNoteText({ at, from: "you", to: "claude-2", body: "\n  Fix the build.\n\n" }).split("\n")).toEqual([
      "# Message from the user",
      "",
      "to: claude-2",
      "from: you",
      "sent: 2024-04-05T06:07:08.009Z",
      'reply: write a file into .korvel/mail/outbox/ with first line "to: you" and second line "from: claude-2"',
      "",
      "Fix the build.",
      "",
    ]);
    expect(inboxNoteText({ at, from: "scout-1", to: "claude-2", body: "x" })).toMatch(/^# Message from scout-1\n/);
  });

  it.each([
    [
      "you",
      "claude-2",
      ".korvel/mail/inbox/1-you-to-claude-2.md",
      'Mail from the user: read .korvel/mail/inbox/1-you-to-claude-2.md and act on it. To reply, write .korvel/mail/outbox/reply.md with first line "to: you".',
    ],
    [
      "claude-1",
      "claude-2",
      "/home/u/.korvel/mail/inbox/1-claude-1-to-claude-2.md",
      'Mail from claude-1: read /home/u/.korvel/mail/inbox/1-claude-1-to-claude-2.md and act on it. To reply, write .korvel/mail/outbox/reply.md with first line "to: claude-1" and second line "from: claude-2".',
    ],
  ])("the pointer line from %s to %s", (from, to, path, line) => {
    expect(mailPointerLine(from, to, path)).toBe(line);
  });
});

describe("loopGuard", () => {
  const note = (
    id: number,
    from: string,
    to: string,
    at: number,
    status: MailMessage["status"] = "delivered",
  ): MailMessage => ({
    id: `mail-${id}`,
    at,
    from,
    to,
    body: "x",
    status,
  });
  const now = 1_000_000;
  const cap = 6;
  const windowMs = 600_000;

  it("counts delivered notes of the pair in both directions within the window", () => {
    const notes = [
      note(1, "a-1", "b-1", now - 600_000),
      note(2, "b-1", "a-1", now - 10),
      note(3, "a-1", "b-1", now - 600_001), // outside the window
      note(4, "a-1", "b-1", now, "paused"),
      note(5, "a-1", "b-1", now, "held"),
      note(6, "a-1", "c-1", now),
      note(7, "you", "a-1", now),
      note(8, "b-1", "you", now),
    ];
    expect(loopGuard(notes, "a-1", "b-1", now, cap, windowMs)).toEqual({ tripped: false, count: 2 });
  });

  it("trips when the count reaches the cap; notes from and to the user never count", () => {
    const six = Array.from({ length: 6 }, (_, i) => note(i, i % 2 ? "a-1" : "b-1", i % 2 ? "b-1" : "a-1", now - i));
    expect(loopGuard(six.slice(0, 5), "b-1", "a-1", now, cap, windowMs)).toEqual({ tripped: false, count: 5 });
    expect(loopGuard(six, "b-1", "a-1", now, cap, windowMs)).toEqual({ tripped: true, count: 6 });
    const fromYou = Array.from({ length: 10 }, (_, i) => note(i, "you", "a-1", now));
    expect(loopGuard(fromYou, "you", "a-1", now, cap, windowMs)).toEqual({ tripped: false, count: 0 });
  });

  it("keys a pair by its two handles sorted", () => {
    expect(pairKey("claude-2", "claude-1")).toBe("claude-1|claude-2");
    expect(pairKey("claude-1", "claude-2")).toBe("claude-1|claude-2");
  });
});
