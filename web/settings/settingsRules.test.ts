import { describe, expect, it, vi } from "vitest";
import { DISCARD_QUESTION, mayClose } from "./closeRule";
import { committedNumber } from "./numberDraft";
import { shortcutRows } from "./shortcutRows";
import { shellOptions } from "../workspace/settings";

describe("a number field's draft", () => {
  // The ranges of "Font size" (8..32) and "Tab size" (1..8).
  it.each([
    ["12", 8, 32, 12],
    ["  12  ", 8, 32, 12],
    ["\t20\n", 8, 32, 20],
    ["40", 8, 32, 32],
    ["7", 8, 32, 8],
    ["32", 8, 32, 32],
    ["8", 8, 32, 8],
    ["13.5", 8, 32, 13.5],
    ["2.5", 1, 8, 2.5],
    ["7.25", 1, 8, 7.25],
    [".5", 1, 8, 1],
    ["0", 1, 8, 1],
    ["-3", 1, 8, 1],
    ["1e1", 1, 8, 8],
    ["", 8, 32, null],
    ["   ", 8, 32, null],
    ["abc", 8, 32, null],
    ["12abc", 8, 32, null],
    ["1 2", 8, 32, null],
    ["Infinity", 8, 32, null],
    ["-Infinity", 8, 32, null],
    ["NaN", 8, 32, null],
  ] as const)("%j in %i..%i commits %j", (draft, min, max, committed) => {
    expect(committedNumber(draft, min, max)).toBe(committed);
  });
});

describe("closing the dialog", () => {
  it("closes at once, asking nothing, when no entry is unsaved", async () => {
    const confirm = vi.fn(() => Promise.resolve(false));
    expect(await mayClose(new Set(), confirm)).toBe(true);
    expect(confirm).not.toHaveBeenCalled();
  });

  it.each([
    [true, true],
    [false, false],
  ])("with a key typed and unsaved, asks once; the answer %s closes: %s", async (answer, closes) => {
    const confirm = vi.fn(() => Promise.resolve(answer));
    expect(await mayClose(new Set(["platform-manual-key", "byok"]), confirm)).toBe(closes);
    expect(confirm.mock.calls).toEqual([[DISCARD_QUESTION]]);
  });

  it("asks the question in the system's own words", () => {
    expect(DISCARD_QUESTION).toBe("Discard the key you have not saved yet?");
  });
});

describe("the shortcuts table", () => {
  const expected = [
    ["T", "New tab"],
    ["W", "Close tab"],
    ["1..9", "Switch tab"],
    ["Shift+D", "Split pane"],
    ["Tab", "Next pane"],
    ["Shift+Tab", "Previous pane"],
    ["Shift+W", "Close pane"],
    ["P", "Quick Open (editor)"],
    ["S", "Save file (editor)"],
    [",", "Settings"],
    [" + / − / 0", "Zoom in / out / reset"],
    ["Shift+Space", "Voice: hold to talk (global)"],
  ];

  it.each([
    [false, "Ctrl"],
    [true, "⌘"],
  ])("on a Mac %s, the rows begin with %s, in order", (onMac, modifier) => {
    expect(shortcutRows(onMac)).toEqual(
      expected.map(([keys, description]) => ({ keys: `${modifier}+${keys}`, description })),
    );
  });

  it("writes the zoom row as the keys are shown", () => {
    expect(shortcutRows(false)[10]?.keys).toBe("Ctrl+ + / − / 0");
  });
});

describe("the shells offered", () => {
  it.each([
    [
      "linux",
      [
        ["bash", "bash"],
        ["zsh", "zsh"],
      ],
    ],
    ["mac", [["zsh", "zsh"]]],
    [
      "windows",
      [
        ["powershell.exe", "PowerShell"],
        ["cmd.exe", "Command Prompt"],
        ["wsl.exe", "WSL"],
      ],
    ],
  ] as const)("on %s", (platform, options) => {
    expect(shellOptions(platform).map((option) => [option.value, option.label])).toEqual(options);
  });
});
