import { existsSync, readFileSync, rmSync } from "node:fs";
import { join } from "node:path";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { git, installNodeHost, makeRepo, writeFiles, type NodeHost } from "../testing/nodeHost";
import { worktreeDiff } from "./diff";
import { revertFileToBase, revertPlan } from "./revert";
import { createWorktree } from "./worktrees";

describe("revertPlan", () => {
  it.each([
    [
      { path: "n.txt", status: "added" as const },
      [
        { kind: "git", args: ["rm", "-f", "-q", "--", ":(literal)n.txt"] },
        { kind: "unlink", path: "n.txt" },
      ],
    ],
    [
      { path: "new.txt", status: "renamed" as const, oldPath: "old.txt" },
      [
        { kind: "git", args: ["checkout", "abc1234", "--", ":(literal)old.txt"] },
        { kind: "git", args: ["rm", "-f", "-q", "--", ":(literal)new.txt"] },
        { kind: "unlink", path: "new.txt" },
      ],
    ],
    [
      { path: "m.txt", status: "modified" as const },
      [{ kind: "git", args: ["checkout", "abc1234", "--", ":(literal)m.txt"] }],
    ],
    [
      { path: "d.txt", status: "deleted" as const },
      [{ kind: "git", args: ["checkout", "abc1234", "--", ":(literal)d.txt"] }],
    ],
  ])("%j", (entry, steps) => {
    expect(revertPlan(entry, "abc1234")).toEqual(steps);
  });
});

describe("revertFileToBase", () => {
  let host: NodeHost;
  let repo: string;
  let w: string;
  beforeEach(async () => {
    host = installNodeHost();
    repo = await makeRepo(host.tempDir("app"), {
      "m.txt": "m\n",
      "d.txt": "d\n",
      "old.txt": "old\n",
      "lib/a.ts": "a\n",
    });
    w = (await createWorktree(repo, "korvel/revert")).path;
  });
  afterEach(() => host.uninstall());

  const read = (path: string) => (existsSync(join(w, path)) ? readFileSync(join(w, path), "utf8") : null);
  const commitAll = () => {
    git(w, "add", "-A");
    git(w, "commit", "-q", "-m", "agent");
  };

  it.each<[string, () => Promise<void>, string, Record<string, string | null>]>([
    [
      "a committed modification",
      async () => {
        await writeFiles(w, { "m.txt": "M\n" });
        commitAll();
      },
      "m.txt",
      { "m.txt": "m\n" },
    ],
    [
      "an uncommitted modification",
      async () => {
        await writeFiles(w, { "m.txt": "M\n" });
      },
      "m.txt",
      { "m.txt": "m\n" },
    ],
    [
      "a committed deletion",
      async () => {
        git(w, "rm", "-q", "d.txt");
        commitAll();
      },
      "d.txt",
      { "d.txt": "d\n" },
    ],
    [
      "a deletion on disk",
      async () => {
        rmSync(join(w, "d.txt"));
      },
      "d.txt",
      { "d.txt": "d\n" },
    ],
    [
      "a committed new file",
      async () => {
        await writeFiles(w, { "n.txt": "n\n" });
        commitAll();
      },
      "n.txt",
      { "n.txt": null },
    ],
    [
      "an untracked new file",
      async () => {
        await writeFiles(w, { "n.txt": "n\n" });
      },
      "n.txt",
      { "n.txt": null },
    ],
    [
      "a staged new file",
      async () => {
        await writeFiles(w, { "n.txt": "n\n" });
        git(w, "add", "n.txt");
      },
      "n.txt",
      { "n.txt": null },
    ],
    [
      "a rename",
      async () => {
        git(w, "mv", "old.txt", "new.txt");
        commitAll();
      },
      "new.txt",
      { "old.txt": "old\n", "new.txt": null },
    ],
    [
      // as a pattern, "[ab]" would name the tracked lib/a.ts, and "rm -f" would delete it
      "an untracked new file whose name reads as a pattern",
      async () => {
        await writeFiles(w, { "lib/[ab].ts": "new\n" });
      },
      "lib/[ab].ts",
      { "lib/[ab].ts": null, "lib/a.ts": "a\n" },
    ],
  ])("puts back %s", async (_label, change, path, expected) => {
    await change();
    const entry = (await worktreeDiff(w, "main")).find((c) => c.path === path);
    expect(entry).toBeDefined();
    await revertFileToBase(w, "main", entry!);
    for (const [file, text] of Object.entries(expected)) expect(read(file)).toBe(text);
    expect((await worktreeDiff(w, "main")).map((c) => c.path)).not.toContain(path);
  });

  it("refuses an entry whose path leads out of the worktree, running nothing", async () => {
    await writeFiles(repo, { "precious.txt": "keep me\n" });
    const outside = `../${repo.split("/").pop()}/precious.txt`;
    host.calls.length = 0;
    await expect(revertFileToBase(w, "main", { path: outside, status: "added" })).rejects.toThrow(
      `The path "${outside}" lies outside the worktree, so nothing was reverted.`,
    );
    expect(host.calls).toEqual([]);
    expect(readFileSync(join(repo, "precious.txt"), "utf8")).toBe("keep me\n");
  });

  it("fails with git's words when the file cannot be checked out", async () => {
    await expect(revertFileToBase(w, "main", { path: "never.txt", status: "modified" })).rejects.toThrow(/never\.txt/);
  });
});
