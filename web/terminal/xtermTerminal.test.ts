import { execFileSync } from "node:child_process";

import { beforeAll, describe, expect, it } from "vitest";

import { newTerminal } from "./xtermTerminal";

const LOOK = { fontFamily: "monospace", fontSize: 13, theme: {} };

/** The columns glibc's own wcwidth gives each character, as the shell and its programs count them. */
function glibcWidths(chars: readonly string[]): number[] {
  const script = [
    "import ctypes, sys",
    "libc = ctypes.CDLL('libc.so.6')",
    "libc.setlocale(6, b'C.UTF-8')",
    "print(' '.join(str(libc.wcwidth(ord(c))) for c in sys.argv[1:]))",
  ].join("\n");
  return execFileSync("python3", ["-c", script, ...chars], { encoding: "utf8" })
    .trim()
    .split(" ")
    .map(Number);
}

function written(text: string): Promise<ReturnType<typeof newTerminal>> {
  const terminal = newTerminal(LOOK);
  return new Promise((resolve) => terminal.write(text, () => resolve(terminal)));
}

describe("the cells a character takes", () => {
  const chars = ["😀", "🤖", "⚡", "☕", "日", "é", "→", "a"];
  let widths: number[] = [];
  beforeAll(() => {
    widths = glibcWidths(chars);
    // The emoji are two columns wide for the shell, whatever the terminal makes of them.
    expect(widths.slice(0, 4)).toEqual([2, 2, 2, 2]);
  });

  it.each(chars.map((char, at) => [char, at] as const))("%s takes as many cells as glibc counts", async (char, at) => {
    const expected = widths[at]!;
    const terminal = await written(`${char}|`);
    const line = terminal.buffer.active.getLine(0)!;
    expect(line.getCell(0)!.getWidth()).toBe(expected);
    // The cursor, and the character after it, sit where the shell puts them.
    expect(terminal.buffer.active.cursorX).toBe(expected + 1);
    expect(line.getCell(expected)!.getChars()).toBe("|");
    terminal.dispose();
  });
});
