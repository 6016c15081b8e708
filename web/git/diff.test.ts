import { rmSync, symlinkSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { git, installNodeHost, makeRepo, writeFiles, type NodeHost } from "../testing/nodeHost";
import { mergeByPath, parseBinaryNumstat, parseNameStatus, worktreeDiff } from "./diff";
import { createWorktree } from "./worktrees";

describe("parseNameStatus", () => {
  it.each([
    [
      "M\0a.txt\0A\0b c.txt\0",
      [
        { path: "a.txt", status: "modified" },
        { path: "b c.txt", status: "added" },
      ],
    ],
    [
      "R087\0old.txt\0new.txt\0D\0gone\0",
      [
        { path: "new.txt", status: "renamed", oldPath: "old.txt" },
        { path: "gone", status: "deleted" },
      ],
    ],
    ["C100\0src.txt\0copy.txt\0", [{ path: "copy.txt", status: "modified", oldPath: "src.txt" }]],
    [
      "T\0link\0U\0both\0",
      [
        { path: "link", status: "other" },
        { path: "both", status: "other" },
      ],
    ],
    ["R100\0only-old\0", []],
    ["M\0", []],
    ["", []],
  ])("%j", (text, entries) => {
    expect(parseNameStatus(text)).toEqual(entries);
  });

  it.each<[string, string[]]>([
    ["-\t-\tlogo.png\x001\t1\tnotes.txt\x00", ["logo.png"]],
    ["-\t-\t\x00old.png\x00new.png\x002\t0\t\x00a\tb.txt\x00c.txt\x00", ["new.png"]],
    ["-\t-\tname\twith tab.bin\x00", ["name\twith tab.bin"]],
    ["3\t-\todd\x00", []],
    ["", []],
  ])("parseBinaryNumstat(%j) = %j", (text, paths) => {
    expect([...parseBinaryNumstat(text)]).toEqual(paths);
  });

  it("keeps the first list's entry for a path both lists hold", () => {
    expect(
      mergeByPath(
        [{ path: "a", status: "deleted" }],
        [
          { path: "b", status: "added" },
          { path: "a", status: "added" },
        ],
      ),
    ).toEqual([
      { path: "a", status: "deleted" },
      { path: "b", status: "added" },
    ]);
  });
});

describe("worktreeDiff", () => {
  let host: NodeHost;
  beforeEach(() => {
    host = installNodeHost();
  });
  afterEach(() => host.uninstall());

  it("lists each kind of change against the merge base", async () => {
    const repo = await makeRepo(host.tempDir("app"), {
      "a.txt": "a\n",
      "old name.txt": "old content\n",
      "gone.txt": "gone\n",
      "keep.txt": "keep\n",
      "d.txt": "d\n",
      "ünï.txt": "u\n",
    });
    const w = (await createWorktree(repo, "korvel/review")).path;
    // main moves on: its new file is not part of the worktree's changes
    await writeFiles(repo, { "main-only.txt": "m\n" });
    git(repo, "add", "-A");
    git(repo, "commit", "-q", "-m", "main moves");

    git(w, "mv", "old name.txt", "new name.txt");
    await writeFiles(w, { "c.txt": "c\n" });
    git(w, "add", "-A");
    git(w, "rm", "-q", "gone.txt", "keep.txt");
    git(w, "commit", "-q", "-m", "agent");
    await writeFiles(w, {
      "a.txt": "a changed\n",
      "gone.txt": "gone\n", // deleted, then restored as it was
      "keep.txt": "keep, but different\n", // deleted, then restored with other text
      "u.txt": "untracked\n",
      "ünï.txt": "u2\n",
    });
    rmSync(join(w, "d.txt"));
    symlinkSync(join(repo, "node_modules"), join(w, "node_modules"), "dir");

    const changes = await worktreeDiff(w, "main");
    const byPath = Object.fromEntries(changes.map((c) => [c.path, c]));
    expect(Object.keys(byPath).sort()).toEqual([
      "a.txt",
      "c.txt",
      "d.txt",
      "keep.txt",
      "new name.txt",
      "u.txt",
      "ünï.txt",
    ]);
    expect(changes.map((c) => c.path).slice(-1)).toEqual(["u.txt"]); // untracked files come last
    expect(byPath["a.txt"]).toEqual({
      path: "a.txt",
      status: "modified",
      base: "a\n",
      current: "a changed\n",
      uncommitted: true,
    });
    expect(byPath["new name.txt"]).toEqual({
      path: "new name.txt",
      status: "renamed",
      oldPath: "old name.txt",
      base: "old content\n",
      current: "old content\n",
      uncommitted: false,
    });
    expect(byPath["c.txt"]).toEqual({ path: "c.txt", status: "added", base: "", current: "c\n", uncommitted: false });
    expect(byPath["d.txt"]).toEqual({ path: "d.txt", status: "deleted", base: "d\n", current: "", uncommitted: true });
    expect(byPath["keep.txt"]).toEqual({
      path: "keep.txt",
      status: "modified",
      base: "keep\n",
      current: "keep, but different\n",
      uncommitted: true,
    });
    expect(byPath["u.txt"]).toEqual({
      path: "u.txt",
      status: "added",
      base: "",
      current: "untracked\n",
      uncommitted: true,
    });
    expect(byPath["ünï.txt"]).toMatchObject({ status: "modified", base: "u\n", current: "u2\n" });
  });

  it("marks binary files, tracked and untracked, and leaves their bytes out of the texts", async () => {
    const png = (seed: number) =>
      Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0, 0, 0, 0x0d, 0x49, 0x48, 0x44, 0x52, seed]);
    const repo = await makeRepo(host.tempDir("app"), { "notes.txt": "one\n" });
    writeFileSync(join(repo, "logo.png"), png(1));
    writeFileSync(join(repo, "old.png"), png(2));
    git(repo, "add", "-A");
    git(repo, "commit", "-q", "-m", "pictures");
    const w = (await createWorktree(repo, "korvel/art")).path;
    writeFileSync(join(w, "logo.png"), png(3));
    git(w, "mv", "old.png", "moved.png");
    writeFileSync(join(w, "moved.png"), png(4));
    writeFileSync(join(w, "new.bin"), Buffer.from([1, 2, 0, 3]));
    writeFileSync(join(w, "notes.txt"), "two\n");

    const changes = await worktreeDiff(w, "main");
    const byPath = Object.fromEntries(changes.map((c) => [c.path, c]));
    expect(byPath["logo.png"]).toEqual({
      path: "logo.png",
      status: "modified",
      base: "",
      current: "",
      uncommitted: true,
      binary: true,
    });
    expect(byPath["new.bin"]).toMatchObject({ status: "added", base: "", current: "", binary: true });
    expect(byPath["moved.png"] ?? byPath["old.png"]).toMatchObject({ base: "", current: "", binary: true });
    expect(byPath["notes.txt"]).toEqual({
      path: "notes.txt",
      status: "modified",
      base: "one\n",
      current: "two\n",
      uncommitted: true,
    });
  });

  it("fails with git's words when the base is unknown", async () => {
    const repo = await makeRepo(host.tempDir("app"));
    await expect(worktreeDiff(repo, "no-such-branch")).rejects.toThrow(/no-such-branch/);
  });
});
