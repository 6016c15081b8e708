import { describe, expect, it, vi } from "vitest";
import {
  comparablePath,
  defaultWorktreeBase,
  fileMatchesDiff,
  harnessWorktreeBase,
  isInsideBase,
  sanitizeForPath,
} from "./paths";

describe("comparablePath", () => {
  it.each([
    ["C:\\code\\App\\", "C:/code/App"],
    ["/home/u/Repo-worktrees/x/", "/home/u/Repo-worktrees/x"],
    ["/a/b/../c/./d//e", "/a/c/d/e"],
    ["/a/../../b", "/b"],
    ["a/../../b", "../b"],
  ])("%j compares as %j", (path, form) => {
    expect(comparablePath(path)).toBe(form);
  });
});

describe("worktree bases", () => {
  it.each([
    ["C:\\code\\app", "C:\\code\\app-worktrees", "C:\\code\\app\\.worktrees"],
    ["/home/u/app/", "/home/u/app-worktrees", "/home/u/app/.worktrees"],
    ["/app", "/app/app-worktrees", "/app/.worktrees"],
  ])("%j has the bases %j and %j", (repo, base, harness) => {
    expect(defaultWorktreeBase(repo)).toBe(base);
    expect(harnessWorktreeBase(repo)).toBe(harness);
  });

  it.each([
    ["/home/u/app-worktrees/korvel-x", true],
    ["/home/u/app-worktrees", true],
    ["/home/u/app/.worktrees/agent-1", true],
    ["/home/u/app-worktrees-other/x", false],
    ["/home/u/app-worktrees/../app", false],
    ["/home/u/app-worktrees/x/../../secrets", false],
    // case matters: this is another folder
    ["/home/u/App-worktrees/x", false],
    ["/home/u/app", false],
  ])("%j inside a base of /home/u/app: %j", (path, inside) => {
    expect(isInsideBase("/home/u/app", path)).toBe(inside);
  });

  it("turns branch separators into dashes for the folder", () => {
    expect(sanitizeForPath("korvel/fix-login")).toBe("korvel-fix-login");
    expect(sanitizeForPath("a\\b/c")).toBe("a-b-c");
  });
});

describe("fileMatchesDiff", () => {
  it.each([
    ["/w/src/a.ts", "/w", "src/a.ts", true],
    ["/w/other/src/a.ts", "/w", "src/a.ts", false],
    ["C:\\w\\src\\a.ts", "C:\\w", "src/a.ts", true],
    ["/elsewhere/src/a.ts", "/w", "src/a.ts", true],
    ["src/a.ts", "/w", "src/a.ts", true],
    ["/elsewhere/xsrc/a.ts", "/w", "src/a.ts", false],
    ["/w/SRC/a.ts", "/w", "src/a.ts", false],
  ])("%j in %j against %j: %j", (file, worktree, diffPath, matches) => {
    expect(fileMatchesDiff(file, worktree, diffPath)).toBe(matches);
  });
});

describe("the pure path modules", () => {
  it.each(["./paths", "../files/paths"])("%s loads without the bridge", async (module) => {
    const loaded: string[] = [];
    vi.resetModules();
    vi.doMock("../bridge/index", () => {
      loaded.push("bridge");
      return { invoke: () => Promise.reject(new Error("no host")) };
    });
    try {
      await import(module);
      expect(loaded).toEqual([]);
      // The check itself works: the host's file functions do load the bridge.
      await import("../files/fileFunctions");
      expect(loaded).toEqual(["bridge"]);
    } finally {
      vi.doUnmock("../bridge/index");
      vi.resetModules();
    }
  });
});
