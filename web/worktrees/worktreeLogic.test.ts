import { describe, expect, it } from "vitest";
import type { Pane, Tab } from "../records/workspace";
import {
  checkpointToggleText,
  codeAtLine,
  commentText,
  repositoryFolder,
  reviewCommentLine,
  terminalInWorktree,
  timeAgo,
  worktreePane,
} from "./worktreeLogic";

const tab = (id: string, panes: Pane[]): Tab => ({
  id,
  title: id,
  color: "orange",
  mode: "space",
  layoutId: "single",
  panes,
  activePaneId: panes[0]?.id ?? null,
});

const W = "/r/app-worktrees/korvel-x";
const inWorktree = (id: string, cwd = W): Pane => ({
  id,
  cwd,
  worktree: { repoPath: "/r/app", branch: "korvel/x", path: W },
});

describe("timeAgo", () => {
  it.each([
    [0, "just now"],
    [-5000, "just now"],
    [9999, "just now"],
    [10_000, "10s ago"],
    [59_999, "59s ago"],
    [60_000, "1m ago"],
    [3_599_999, "59m ago"],
    [3_600_000, "1h ago"],
    [27 * 3_600_000 + 5, "27h ago"],
  ])("%i ms ago reads %s", (elapsed, text) => {
    expect(timeAgo(1_000_000_000, 1_000_000_000 + elapsed)).toBe(text);
  });
});

describe("repositoryFolder", () => {
  it.each<[string, Pane[], string | null]>([
    ["no panes", [], null],
    ["no pane with a folder", [{ id: "a" }], null],
    ["a worktree pane wins over an earlier plain one", [{ id: "a", cwd: "/other" }, inWorktree("b")], "/r/app"],
    ["the first plain pane's folder", [{ id: "a" }, { id: "b", cwd: "/p" }, { id: "c", cwd: "/q" }], "/p"],
  ])("%s", (_, panes, folder) => {
    expect(repositoryFolder(tab("t", panes))).toBe(folder);
  });

  it("is none without a tab", () => {
    expect(repositoryFolder(undefined)).toBeNull();
  });
});

describe("lookups between worktrees and panes", () => {
  const tabs = [
    tab("t1", [
      { id: "plain", cwd: "/r/app" },
      { id: "near", cwd: `${W}-2` },
    ]),
    tab("t2", [{ id: "deep", cwd: `${W}/src/lib` }, inWorktree("agent")]),
  ];

  it.each<[string, string, string | null]>([
    ["a folder inside the worktree", W, "deep"],
    ["the worktree folder itself, trailing slash and dot segments", `${W}/./`, "deep"],
    ["a sibling whose name only begins the same", "/r/app-worktrees/korvel-x-2", "near"],
    ["no pane in it", "/r/app-worktrees/korvel-y", null],
    ["the repository, whose worktrees lie beside it", "/r/app", "plain"],
  ])("terminalInWorktree: %s", (_, worktree, pane) => {
    expect(terminalInWorktree(tabs, worktree)).toBe(pane);
  });

  it("worktreePane takes the checkpoints store's answer first, else the pane made for the worktree", () => {
    expect(worktreePane(tabs, W, "from-store")).toBe("from-store");
    expect(worktreePane(tabs, `${W}/`, null)).toBe("agent");
    expect(worktreePane(tabs, "/r/app-worktrees/korvel-y", null)).toBeNull();
  });
});

describe("the review comment", () => {
  it("is one line: trimmed, each line break with its blanks one space", () => {
    expect(commentText("  fix this \r\n\n  and that\rtoo  ")).toBe("fix this and that too");
  });

  it("quotes the line trimmed and cut to 120 characters; a line past the end is empty", () => {
    const long = `    ${"x".repeat(200)}`;
    const text = ["a", ...Array.from({ length: 10 }, () => "."), long].join("\n");
    expect(codeAtLine(text, 12)).toBe("x".repeat(120));
    expect(codeAtLine("one\r\ntwo", 2)).toBe("two");
    expect(codeAtLine("one", 5)).toBe("");
  });

  it("blanks control characters in the path, the code and the comment", () => {
    expect(reviewCommentLine("src/a\x1b[2Jb.ts", 3, "x = 1;\r\x1bdd", "no\x03ted\x7f")).toBe(
      "Review feedback on src/a [2Jb.ts:3 (`x = 1;  dd`): no ted. Please address this.",
    );
    expect(reviewCommentLine("a.ts", 1, "", "ok")).toBe("Review feedback on a.ts:1 (``): ok. Please address this.");
  });
});

it.each([
  [1, false, "1 checkpoint ▸"],
  [2, false, "2 checkpoints ▸"],
  [2, true, "2 checkpoints ▾"],
])("checkpointToggleText(%i, %s)", (count, open, text) => {
  expect(checkpointToggleText(count, open)).toBe(text);
});
