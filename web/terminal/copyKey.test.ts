import { describe, expect, it } from "vitest";

import { handleCopyKey, isCopyKey, type CopyKeyEvent } from "./copyKey";

function key(fields: Partial<CopyKeyEvent>): CopyKeyEvent & { prevented: boolean } {
  const event = {
    type: "keydown",
    key: "C",
    code: "KeyC",
    ctrlKey: true,
    shiftKey: true,
    altKey: false,
    metaKey: false,
    prevented: false,
    preventDefault() {
      event.prevented = true;
    },
    ...fields,
  };
  return event;
}

function clipboard(reject?: Error) {
  const written: string[] = [];
  const failures: string[] = [];
  return {
    written,
    failures,
    target: {
      writeText: (text: string) => {
        written.push(text);
        return reject ? Promise.reject(reject) : Promise.resolve();
      },
      failed: (message: string) => failures.push(message),
    },
  };
}

const selected = (text: string) => ({ hasSelection: () => text !== "", getSelection: () => text });

describe("the copy key", () => {
  it.each([
    [{}, true],
    [{ key: "c" }, true],
    // A layout without Latin letters: the key in the C place.
    [{ key: "С", code: "KeyC" }, true],
    // A layout that puts another letter in the C place: the letter decides.
    [{ key: "J", code: "KeyC" }, false],
    [{ key: "C", code: "KeyI" }, true],
    // Ctrl+C is the shell's interrupt; other chords are not the copy key.
    [{ shiftKey: false, key: "c" }, false],
    [{ ctrlKey: false }, false],
    [{ altKey: true }, false],
    [{ metaKey: true }, false],
    [{ key: "V", code: "KeyV" }, false],
  ] as const)("%o is the copy key: %s", (fields, copies) => {
    expect(isCopyKey(key(fields))).toBe(copies);
  });

  it("copies the selection on key down and keeps the key from the shell", () => {
    const board = clipboard();
    const down = key({});
    expect(handleCopyKey(down, selected("ls -la\nfoo"), board.target)).toBe(false);
    expect(down.prevented).toBe(true);
    // The terminal also hands over the key's press and release: they copy nothing more.
    for (const type of ["keypress", "keyup"])
      expect(handleCopyKey(key({ type }), selected("x"), board.target)).toBe(false);
    expect(board.written).toEqual(["ls -la\nfoo"]);
  });

  it("does nothing with no selection, and sends no ^C either", () => {
    const board = clipboard();
    expect(handleCopyKey(key({}), selected(""), board.target)).toBe(false);
    expect(board.written).toEqual([]);
  });

  it("leaves Ctrl+C, and every other key, to the terminal", () => {
    const board = clipboard();
    const interrupt = key({ shiftKey: false, key: "c" });
    expect(handleCopyKey(interrupt, selected("x"), board.target)).toBe(true);
    expect(handleCopyKey(key({ shiftKey: false, key: "a", code: "KeyA" }), selected("x"), board.target)).toBe(true);
    expect(interrupt.prevented).toBe(false);
    expect(board.written).toEqual([]);
  });

  it.each([
    ["rejects", { writeText: () => Promise.reject(new Error("not allowed")) }],
    [
      "throws",
      {
        writeText: () => {
          throw new TypeError("no clipboard");
        },
      },
    ],
  ])("says so when the clipboard %s", async (_how, writer) => {
    const failures: string[] = [];
    handleCopyKey(key({}), selected("x"), { ...writer, failed: (message) => failures.push(message) });
    await Promise.resolve();
    await Promise.resolve();
    expect(failures).toHaveLength(1);
    expect(failures[0]).toMatch(
      /^The selection was not copied \((not allowed|no clipboard)\); the clipboard is unchanged\.$/,
    );
  });
});
