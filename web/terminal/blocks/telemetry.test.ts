import { describe, expect, it } from "vitest";
import { isAskingUser, parseTelemetry, QUESTION_PATTERNS } from "./telemetry";

describe("parseTelemetry", () => {
  it.each([
    ["", null],
    ["plain output\nnothing here", null],
    ["\u280b", null],
    ["Ran 1 shell command", { shellCommands: 1, steps: [], working: false }],
    ["Ran 3 shell commands\nRan 7 shell commands", { shellCommands: 7, steps: [], working: false }],
    [
      "Explore(find the bug) · 12 tool uses · 45.6k tokens",
      { steps: [{ label: "Explore(find the bug)", toolUses: 12, tokens: "45.6k" }], working: false },
    ],
    ["Read files | 1 tool use", { steps: [{ label: "Read files", toolUses: 1 }], working: false }],
    ["12.3 k tokens", { steps: [{ label: "step", tokens: "12.3k" }], working: false }],
    ["auto mode on (shift+tab to cycle)", { steps: [], autoMode: true, working: false }],
    ["2 background tasks\n\u280b Thinking\u2026", { steps: [], background: 2, working: true }],
    // A shell-commands line ends the work on that line, so its other numbers do not count.
    ["Ran 2 shell commands · 3 tool uses", { shellCommands: 2, steps: [], working: false }],
    ["Working\u2026 (12s · esc to interrupt)\n5 tool uses", { steps: [{ label: "step", toolUses: 5 }], working: true }],
  ])("%j", (text, expected) => {
    expect(parseTelemetry(text)).toEqual(expected);
  });

  it("keeps the newest 40 steps and reads only the last 16,000 characters", () => {
    const lines = Array.from({ length: 60 }, (_, i) => `step ${i} - ${i} tool uses`);
    const t = parseTelemetry(lines.join("\n"));
    expect(t?.steps).toHaveLength(40);
    expect(t?.steps[0]).toEqual({ label: "step 20", toolUses: 20 });
    expect(parseTelemetry(`Ran 9 shell commands\n${"x".repeat(16_000)}`)).toBeNull();
  });

  it("reads the working state from the last 600 characters only", () => {
    expect(parseTelemetry(`Thinking\u2026\n1 tool use\n${"x".repeat(600)}`)?.working).toBe(false);
  });
});

describe("questions to the user", () => {
  // One case per pattern, in the order of the list.
  const asking = [
    "Do you want to proceed?\n 1. Yes\n 2. No",
    "Do you trust the files in this folder?\n more text",
    "Overwrite? (y/n) ",
    "Continue [y/N]: ",
    "Install [Y/n]> ",
    "Press Enter to continue...",
    "Waiting for your approval of the plan",
    "\u276f 1. Yes\n  2. No",
    "Approve edit to src/a.ts? [y]es \u00b7 [n]o \u00b7 [a]lways this session \u203a ",
  ];
  it.each(asking.map((text, i) => [i + 1, text] as const))("pattern %s matches %j", (n, text) => {
    expect(QUESTION_PATTERNS[n - 1]!.test(text)).toBe(true);
    expect(isAskingUser(`earlier output\n${text}`)).toBe(true);
  });

  it.each(["Do you want to proceed?" + " filler".repeat(40), "all done\n$ ", "(y/n) answered: y\nnext step"])(
    "does not take %j as a question",
    (text) => {
      expect(isAskingUser(text)).toBe(false);
    },
  );

  it("looks at the last 600 characters only", () => {
    expect(isAskingUser(`Press enter to continue\n${"x".repeat(600)}`)).toBe(false);
  });
});
