import { describe, expect, it } from "vitest";
import { globToRegExp, isTreeHidden, parseGitignoreRules } from "./treeRules";
import { treeKeyAction, treeRows, type LoadedFolder, type TreeRow } from "./treeRows";

describe("globToRegExp", () => {
  it.each([
    ["*.log", "error.log", true],
    ["*.log", "a/b.log", false],
    ["?.ts", "a.ts", true],
    ["?.ts", "ab.ts", false],
    ["[ab].txt", "b.txt", true],
    ["[ab].txt", "c.txt", false],
    ["a+b.log", "a+b.log", true],
    ["a+b.log", "aab.log", false],
    ["(x)", "(x)", true],
    ["(x)", "x", false],
    ["file.txt", "fileXtxt", false],
    ["$HOME^", "$HOME^", true],
  ])("%j matches %j: %s", (pattern, name, expected) => {
    const match = globToRegExp(pattern);
    expect(match).not.toBeNull();
    expect(match!.test(name)).toBe(expected);
  });

  it("answers null for a pattern that makes no valid expression, which is then matched literally", () => {
    expect(globToRegExp("[abc")).toBeNull();
    const rules = parseGitignoreRules("[abc\n");
    expect(isTreeHidden("[abc", rules)).toBe(true);
    expect(isTreeHidden("a", rules)).toBe(false);
  });
});

describe("parseGitignoreRules", () => {
  it("reads patterns for single names and skips the rest", () => {
    const text = [
      "# comment",
      "",
      "  build/  ",
      "/out",
      "src/gen",
      "!keep.log",
      "with\\ space",
      "logs//",
      "/",
      "!",
      "\r",
    ].join("\r\n");
    expect(parseGitignoreRules(text).map(({ pattern, negate }) => [pattern, negate])).toEqual([
      ["build", false],
      ["out", false],
      ["keep.log", true],
      ["with space", false],
      ["logs", false],
    ]);
  });
});

describe("isTreeHidden", () => {
  const rules = parseGitignoreRules("*.log\n!keep.log\nbuild/\nsrc/gen\n");
  it.each([
    ["error.log", true],
    ["keep.log", false],
    ["build", true],
    ["gen", false],
    ["src", false],
    ["node_modules", true],
    [".git", true],
    ["README.md", false],
  ])("%s hidden: %s", (name, expected) => {
    expect(isTreeHidden(name, rules)).toBe(expected);
  });
  it("lets the last matching rule decide", () => {
    expect(isTreeHidden("keep.log", parseGitignoreRules("!keep.log\n*.log"))).toBe(true);
  });
});

describe("treeRows and the tree's keys", () => {
  const folder = (entries: [string, boolean][], rules = ""): LoadedFolder => ({
    entries: entries.map(([name, isDir]) => ({ name, path: `/w/${name}`, isDir })),
    rules: parseGitignoreRules(rules),
  });
  const loaded = new Map<string, LoadedFolder>([
    [
      "/w",
      folder(
        [
          ["src", true],
          ["build", true],
          ["a.ts", false],
          ["build", false],
          ["b.log", false],
        ],
        "build/\n*.log",
      ),
    ],
    ["/w/src", { entries: [{ name: "x.ts", path: "/w/src/x.ts", isDir: false }], rules: [] }],
  ]);

  it("lists the root, then the entries of every expanded folder under it, leaving out hidden ones", () => {
    const rows = treeRows("/w", new Set(["/w", "/w/src"]), loaded);
    expect(rows.map((row) => [row.path, row.depth, row.parentPath, row.expanded])).toEqual([
      ["/w", 0, null, true],
      ["/w/src", 1, "/w", true],
      ["/w/src/x.ts", 2, "/w/src", false],
      ["/w/a.ts", 1, "/w", false],
    ]);
    expect(treeRows("/w", new Set(), loaded).map((row) => row.path)).toEqual(["/w"]);
  });

  it("carries why a folder could not be read on its row while it is expanded", () => {
    const refused = 'Access to "/w/src" is refused';
    const withRefusal = new Map(loaded).set("/w/src", { entries: [], rules: [], error: refused });
    const unreadable = (expanded: string[]) =>
      treeRows("/w", new Set(expanded), withRefusal).map((row) => [row.path, row.unreadable]);
    expect(unreadable(["/w", "/w/src"])).toEqual([
      ["/w", undefined],
      ["/w/src", refused],
      ["/w/a.ts", undefined],
    ]);
    expect(unreadable(["/w"])).toContainEqual(["/w/src", undefined]);
    const refusedRoot = new Map([["/w", { entries: [], rules: [], error: refused }]]);
    expect(treeRows("/w", new Set(["/w"]), refusedRoot)).toEqual([
      { path: "/w", name: "w", isDir: true, depth: 0, parentPath: null, expanded: true, unreadable: refused },
    ]);
  });

  const rows: TreeRow[] = treeRows("/w", new Set(["/w", "/w/src"]), loaded);
  const collapsed: TreeRow[] = treeRows("/w", new Set(["/w"]), loaded);
  it.each([
    ["ArrowDown from the root", rows, "/w", "ArrowDown", { kind: "select", path: "/w/src" }],
    ["ArrowDown at the end stays", rows, "/w/a.ts", "ArrowDown", { kind: "select", path: "/w/a.ts" }],
    ["ArrowUp at the top stays", rows, "/w", "ArrowUp", { kind: "select", path: "/w" }],
    ["no selection counts as the first row", rows, null, "ArrowDown", { kind: "select", path: "/w/src" }],
    ["Home", rows, "/w/a.ts", "Home", { kind: "select", path: "/w" }],
    ["End", rows, "/w", "End", { kind: "select", path: "/w/a.ts" }],
    ["ArrowRight on a collapsed folder", collapsed, "/w/src", "ArrowRight", { kind: "expand", path: "/w/src" }],
    ["ArrowRight on an expanded folder", rows, "/w/src", "ArrowRight", { kind: "select", path: "/w/src/x.ts" }],
    ["ArrowRight on a file", rows, "/w/a.ts", "ArrowRight", null],
    ["ArrowLeft on an expanded folder", rows, "/w/src", "ArrowLeft", { kind: "collapse", path: "/w/src" }],
    ["ArrowLeft on a file", rows, "/w/src/x.ts", "ArrowLeft", { kind: "select", path: "/w/src" }],
    [
      "ArrowLeft on the collapsed root",
      treeRows("/w", new Set(), loaded),
      "/w",
      "ArrowLeft",
      { kind: "select", path: "/w" },
    ],
    ["Enter", rows, "/w/a.ts", "Enter", { kind: "activate", path: "/w/a.ts" }],
    ["another key", rows, "/w", "x", null],
    ["no rows", [], null, "ArrowDown", null],
  ])("%s", (_what, list, selected, key, expected) => {
    expect(treeKeyAction(list, selected, key)).toEqual(expected);
  });
});
