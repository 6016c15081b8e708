import { describe, expect, it } from "vitest";
import { condenseOutput, redrawKey } from "./condenseOutput";

describe("redrawKey", () => {
  it.each([
    ["⠋ Working (12s)", "working (#s)"],
    ["✻ Thinking… 3 tokens", "thinking… # tokens"],
    ["  ──── Box ────  ", "box"],
    ["→ Next   STEP  ", "next step"],
    ["* · ✢ ✳ ✽ ✶ ✴ done", "done"],
  ])("%j has the key %j", (line, key) => {
    expect(redrawKey(line)).toBe(key);
  });
});

describe("condenseOutput", () => {
  it("keeps a spinner redrawn 200 times with a changing counter once, at its latest frame", () => {
    const frames = Array.from({ length: 200 }, (_, i) => `${"⠋⠙⠹⠸"[i % 4]} Working (${i}s · esc to interrupt)`);
    expect(condenseOutput(frames.join("\n"))).toBe("⠸ Working (199s · esc to interrupt)");
  });

  it.each([
    ["a spinner redrawn with returns", "\r⠋ Thinking 0\r⠋ Thinking 1\r⠋ Thinking 199\n", "⠋ Thinking 199"],
    [
      "returns and line-clearing escapes between frames, then a line of its own",
      "\r\x1b[2K⠋ Working 1\r\x1b[2K⠙ Working 2\r\x1b[2K⠹ Working 3\ndone\n",
      "⠹ Working 3\ndone",
    ],
    ["frames over several lines, each kept at its last", "a 1\ra 2\nb 1\rb 2\rb 3\n", "a 2\nb 3"],
    ["CRLF line ends, which are no redraw", "first line\r\nsecond line\r\r\n", "first line\nsecond line"],
    ["a return as the line's last output before the next frame", "progress 10%\rprogress 99%\r", "progress 99%"],
  ])("plays the carriage returns of %s", (_name, raw, condensed) => {
    expect(condenseOutput(raw)).toBe(condensed);
  });

  it("strips escape sequences and carriage returns and redacts secrets", () => {
    const raw = "\x1b[1;32mok\x1b[0m line\r\n\x1b]0;title\x07export PASSWORD=hunter2hunter2\r\n";
    expect(condenseOutput(raw)).toBe("ok line\nexport PASSWORD=[redacted]");
  });

  it("keeps the last lines up to the limit, in order, without lines of under three characters", () => {
    const lines = ["first line", "ab", "", "second line", "third line", "fourth line"];
    expect(condenseOutput(lines.join("\n"), 3)).toBe("second line\nthird line\nfourth line");
  });

  it("hides earlier copies of a line repeated later", () => {
    expect(condenseOutput("same\nother\nsame\n")).toBe("other\nsame");
  });

  it("cuts a long line to 400 characters and an ellipsis", () => {
    expect(condenseOutput("x".repeat(450))).toBe(`${"x".repeat(400)}…`);
  });

  it("answers empty text for output with nothing readable", () => {
    expect(condenseOutput("\x1b[2J\x1b[H⠋\n\r\n")).toBe("");
  });
});
