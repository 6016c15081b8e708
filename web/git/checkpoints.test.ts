import { readFileSync, readdirSync, rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { GIT_HEAVY, git, installNodeHost, makeRepo, writeFiles, type NodeHost } from "../testing/nodeHost";
import { checkpointPanePart, checkpointRefName, checkpointRefPrefix } from "./checkpointRefs";
import { cleanupCheckpointRefs, snapshotCheckpoint } from "./checkpoints";
import { linkDir } from "./links";
import { createWorktree } from "./worktrees";

describe("checkpoint refs", () => {
  it.each([
    ["pane-1", "pane-1"],
    ["tab_2:pane 3", "tab_2-pane-3"],
    ["--a//b..c--", "a-b-c"],
    ["Ünï/côdé", "n-c-d"],
    ["/", "pane"],
    ["", "pane"],
  ])("the pane %j gets the part %j", (paneId, part) => {
    expect(checkpointPanePart(paneId)).toBe(part);
    expect(checkpointRefPrefix(paneId)).toBe(`refs/korvel/checkpoints/${part}/`);
    expect(checkpointRefName(paneId, 7)).toBe(`refs/korvel/checkpoints/${part}/7`);
  });
});

let host: NodeHost;
let repo: string;

beforeEach(async () => {
  host = installNodeHost();
  repo = await makeRepo(host.tempDir("app"), {
    "README.md": "hello\n",
    "src/a.txt": "a\n",
    ".gitignore": "*.log\n",
  });
}, GIT_HEAVY.timeout);

afterEach(() => host.uninstall());

const treeOf = (dir: string, rev: string) => git(dir, "ls-tree", "-r", "--name-only", rev).trim().split("\n");
const show = (dir: string, rev: string, format: string) => git(dir, "log", "-1", `--format=${format}`, rev).trim();
const refOf = (dir: string, ref: string) => git(dir, "rev-parse", "--verify", "--quiet", ref).trim();
const gitDirOf = (dir: string) => git(dir, "rev-parse", "--absolute-git-dir").trim();
const leftovers = (gitDir: string) => readdirSync(gitDir).filter((name) => name.startsWith("korvel-"));
const gitRunsNamed = (command: string) =>
  host.calls.filter((c) => c.cmd === "run_git" && (c.args.args as string[])[0] === command);

/** A worktree with one of each kind of change since its branch began. */
async function changedWorktree(): Promise<string> {
  const w = (await createWorktree(repo, "korvel/work")).path;
  await writeFiles(w, { "src/a.txt": "changed\n", "new.txt": "new\n", "debug.log": "ignored\n" });
  rmSync(join(w, "README.md"));
  return w;
}

describe("snapshotCheckpoint", GIT_HEAVY, () => {
  it("commits every file git does not ignore and leaves the worktree's index, HEAD and status alone", async () => {
    const w = await changedWorktree();
    const gitDir = gitDirOf(w);
    // Read before any status, which may rewrite the index.
    const indexBefore = readFileSync(join(gitDir, "index"));
    const headBefore = readFileSync(join(gitDir, "HEAD"));
    const branchBefore = refOf(w, "refs/heads/korvel/work");

    const oid = await snapshotCheckpoint(w, "pane-1", 1, "echo hi");

    expect(oid).toMatch(/^[0-9a-f]{40}$/);
    expect(readFileSync(join(gitDir, "index")).equals(indexBefore)).toBe(true);
    expect(readFileSync(join(gitDir, "HEAD")).equals(headBefore)).toBe(true);
    expect(refOf(w, "refs/heads/korvel/work")).toBe(branchBefore);
    expect(refOf(w, "refs/korvel/checkpoints/pane-1/1")).toBe(oid);
    // the ref lives in the shared ref space, visible from the main checkout
    expect(refOf(repo, "refs/korvel/checkpoints/pane-1/1")).toBe(oid);
    expect(treeOf(w, oid!)).toEqual([".gitignore", "new.txt", "src/a.txt"]);
    expect(git(w, "show", `${oid}:src/a.txt`)).toBe("changed\n");
    expect(show(w, oid!, "%an|%cn|%s|%P")).toBe(`Korvel Checkpoint|Korvel Checkpoint|echo hi|${branchBefore}`);
    expect(show(w, oid!, "%ae")).toBe(show(w, oid!, "%ce"));
    expect(show(w, oid!, "%ae")).toMatch(/1@.*\.invalid$/);
    expect(git(w, "status", "--porcelain").split("\n").sort().join("\n")).toBe(
      ["", " D README.md", " M src/a.txt", "?? new.txt"].join("\n"),
    );
    expect(leftovers(gitDir)).toEqual([]);
  });

  it("in the main checkout takes git's relative path of the index from the worktree, and leaves no file", async () => {
    await writeFiles(repo, { "new.txt": "new\n" });
    const oid = await snapshotCheckpoint(repo, "p", 3, "make");
    expect(treeOf(repo, oid!)).toEqual([".gitignore", "README.md", "new.txt", "src/a.txt"]);
    const fsPaths = host.calls.filter((c) => c.cmd.startsWith("plugin:fs|")).map((c) => c.args.path);
    expect(fsPaths.length).toBeGreaterThan(0);
    for (const path of fsPaths) expect(path).toBe(join(repo, ".git", "korvel-checkpoint-p-3.index"));
    expect(git(repo, "status", "--porcelain", "--ignored").trim()).toBe("?? new.txt");
  });

  it("stages into a fresh index even when an earlier run left a damaged one behind", async () => {
    const w = await changedWorktree();
    writeFileSync(join(gitDirOf(w), "korvel-checkpoint-pane-1-1.index"), "not an index");
    const oid = await snapshotCheckpoint(w, "pane-1", 1, "echo hi");
    expect(treeOf(w, oid!)).toEqual([".gitignore", "new.txt", "src/a.txt"]);
  });

  it("gives two panes of one worktree, taking their first checkpoint at once, a full tree each", async () => {
    const w = await changedWorktree();
    const oids = await Promise.all([
      snapshotCheckpoint(w, "pane-a", 1, "one"),
      snapshotCheckpoint(w, "pane-b", 1, "two"),
      snapshotCheckpoint(w, "pane:a", 2, "three"),
      snapshotCheckpoint(w, "pane-b", 2, "four"),
    ]);
    for (const oid of oids) expect(treeOf(w, oid!)).toEqual([".gitignore", "new.txt", "src/a.txt"]);
    const indexes = new Set(
      host.calls
        .filter((c) => c.cmd === "run_git" && c.args.env)
        .map((c) => (c.args.env as Record<string, string>).GIT_INDEX_FILE),
    );
    expect(indexes.size).toBe(4);
  });

  it("makes commits without a parent in a repository without commits", async () => {
    const empty = host.tempDir("empty");
    git(empty, "init", "-q", "-b", "main");
    await writeFiles(empty, { "a.txt": "a\n" });
    const first = await snapshotCheckpoint(empty, "p", 1, "one");
    const second = await snapshotCheckpoint(empty, "p", 2, "two");
    for (const oid of [first, second]) {
      expect(show(empty, oid!, "%P")).toBe("");
      expect(treeOf(empty, oid!)).toEqual(["a.txt"]);
    }
    expect(git(empty, "status", "--porcelain").trim()).toBe("?? a.txt");
  });

  it("names HEAD's commit through commit-tree, asking of HEAD apart only in a repository without commits", async () => {
    const w = await changedWorktree();
    const before = host.calls.filter((c) => c.cmd === "run_git").length;
    const oid = await snapshotCheckpoint(w, "p", 1, "ls");
    const runs = host.calls
      .filter((c) => c.cmd === "run_git")
      .slice(before)
      .map((c) => (c.args.args as string[])[0]);
    expect(runs).toEqual(["rev-parse", "ls-files", "add", "write-tree", "commit-tree", "update-ref"]);
    expect(show(w, oid!, "%P")).toBe(git(w, "rev-parse", "HEAD").trim());
  });

  it("makes no commit when commit-tree fails on a repository that has a HEAD", async () => {
    const w = await changedWorktree();
    host.override((cmd, args) => {
      if (cmd !== "run_git" || (args.args as string[])[0] !== "commit-tree") return undefined;
      return Promise.resolve({ stdout: "", stderr: "fatal: out of space", code: 128, success: false });
    });
    await expect(snapshotCheckpoint(w, "p", 1, "ls")).resolves.toBeNull();
    expect(gitRunsNamed("commit-tree")).toHaveLength(1);
    expect(gitRunsNamed("update-ref")).toEqual([]);
  });

  it("commits no file of a linked folder", async () => {
    await writeFiles(repo, { "node_modules/pkg/index.js": "x\n", ".venv/bin/python": "py\n" });
    const w = (await createWorktree(repo, "korvel/linked")).path;
    // a "name/" rule of .gitignore does not match a link, so the link is left out explicitly
    await writeFiles(w, { ".gitignore": "*.log\nnode_modules/\n" });
    expect((await linkDir(join(w, "node_modules"), join(repo, "node_modules"))).success).toBe(true);
    expect((await linkDir(join(w, ".venv"), join(repo, ".venv"))).success).toBe(true);
    const oid = await snapshotCheckpoint(w, "p", 1, "npm test");
    expect(treeOf(w, oid!)).toEqual([".gitignore", "README.md", "src/a.txt"]);
  });

  it("answers null, without failing, outside a repository", async () => {
    await expect(snapshotCheckpoint(host.tempDir("plain"), "p", 1, "ls")).resolves.toBeNull();
  });

  it.each([
    ["write-tree", ["write-tree"]],
    ["commit-tree", ["commit-tree"]],
  ])("answers null and goes no further when %s prints something that is not an object id", async (_label, match) => {
    const w = await changedWorktree();
    host.override((cmd, args) => {
      const argv = args.args as string[];
      if (cmd !== "run_git" || !match.every((word, i) => argv[i] === word)) return undefined;
      return Promise.resolve({ stdout: "--output=/tmp/owned\n", stderr: "", code: 0, success: true });
    });
    await expect(snapshotCheckpoint(w, "p", 1, "ls")).resolves.toBeNull();
    expect(gitRunsNamed("update-ref")).toEqual([]);
    expect(git(w, "for-each-ref", "refs/korvel").trim()).toBe("");
    expect(leftovers(gitDirOf(w))).toEqual([]);
  });
});

describe("cleanupCheckpointRefs", GIT_HEAVY, () => {
  it("deletes every ref of the pane, the safety ones too, and no other pane's", async () => {
    for (const [pane, seq] of [
      ["pane-1", 1],
      ["pane-1", 2],
      ["pane-1", -1700000000000],
      ["pane-10", 1],
    ] as const) {
      expect(await snapshotCheckpoint(repo, pane, seq, "x")).not.toBeNull();
    }
    await cleanupCheckpointRefs(repo, "pane-1");
    expect(git(repo, "for-each-ref", "--format=%(refname)", "refs/korvel").trim()).toBe(
      "refs/korvel/checkpoints/pane-10/1",
    );
  });
});
