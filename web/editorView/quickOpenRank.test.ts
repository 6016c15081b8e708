import { describe, expect, it } from "vitest";
import { fuzzyScore, rankQuickOpen } from "./quickOpenRank";
import { opensQuickOpen } from "./quickOpenKey";

describe("fuzzyScore", () => {
  it.each([
    ["abc", "abc", 9],
    ["a-b-c", "abc", 6],
    ["ab", "abc", 0],
    ["xabc", "abc", 9],
    ["cba", "abc", 0],
    ["aabc", "abc", 7], // a at 0 (2), b skips an "a" (2), c follows (3)
    ["anything", "", 0],
  ])("fuzzyScore(%j, %j) = %i", (text, query, expected) => {
    expect(fuzzyScore(text, query)).toBe(expected);
  });
});

describe("rankQuickOpen", () => {
  const root = "/w";
  it("ranks a name holding the letters together above a path holding them apart", () => {
    expect(rankQuickOpen(["/w/a/x/b.ts", "/w/xab.ts"], "ab", root)).toEqual(["/w/xab.ts", "/w/a/x/b.ts"]);
  });

  it("keeps walk order among equal scores, drops files scoring 0, and trims and lower-cases the query", () => {
    const files = ["/w/src/Main.ts", "/w/lib/main.ts", "/w/readme.md", "/w/doc/main.ts"];
    expect(rankQuickOpen(files, "  MAIN ", root)).toEqual(["/w/src/Main.ts", "/w/lib/main.ts", "/w/doc/main.ts"]);
  });

  it("scores the path relative to the working folder, so the folder's own letters count for nothing", () => {
    expect(rankQuickOpen(["/work/zz/one.ts"], "wk", "/work")).toEqual([]);
    expect(rankQuickOpen(["/work/zz/one.ts"], "wk", null)).toEqual(["/work/zz/one.ts"]);
  });

  it("answers the first 50 in walk order for an empty query, and at most 50 otherwise", () => {
    const files = Array.from({ length: 120 }, (_, i) => `/w/f${i}.ts`);
    expect(rankQuickOpen(files, "   ", root)).toEqual(files.slice(0, 50));
    expect(rankQuickOpen(files, "f", root)).toHaveLength(50);
  });
});

describe("opensQuickOpen", () => {
  const element = (inside: string[]) => ({
    closest: (selector: string) => (inside.some((s) => selector.includes(s)) ? {} : null),
  });
  const press = (change: Partial<Parameters<typeof opensQuickOpen>[0]> = {}) => ({
    key: "p",
    ctrlKey: true,
    metaKey: false,
    altKey: false,
    shiftKey: false,
    ...change,
  });
  it.each([
    ["Ctrl+P on the page", press(), element([]), true],
    ["Command+P", press({ ctrlKey: false, metaKey: true }), element([]), true],
    ["Ctrl+Shift+P", press({ shiftKey: true, key: "P" }), element([]), false],
    ["a plain p", press({ ctrlKey: false }), element([]), false],
    ["Ctrl+P in a text field", press(), element(["input"]), false],
    ["Ctrl+P in the code editor", press(), element([".monaco-editor"]), false],
    ["Ctrl+P in a terminal", press(), element([".qx-terminal-inner"]), false],
  ])("%s", (_what, key, target, expected) => {
    expect(opensQuickOpen(key, target as unknown as EventTarget)).toBe(expected);
  });
});
