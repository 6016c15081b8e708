import { readFileSync, readdirSync, rmSync, writeFileSync } from "node:fs";
import { join, relative } from "node:path";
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

  it("in the main checkout stages into an index named by its whole path in .git, and leaves no file", async () => {
    await writeFiles(repo, { "new.txt": "new\n" });
    const oid = await snapshotCheckpoint(repo, "p", 3, "make");
    expect(treeOf(repo, oid!)).toEqual([".gitignore", "README.md", "new.txt", "src/a.txt"]);
    const index = join(repo, ".git", "korvel-checkpoint-p-3.index");
    const indexCalls = host.calls.filter((c) => c.cmd === "plugin:fs|remove" || c.cmd === "plugin:fs|exists");
    expect(indexCalls.length).toBeGreaterThan(0);
    for (const call of indexCalls) expect(call.args.path).toBe(index);
    for (const call of host.calls.filter((c) => c.cmd === "run_git" && c.args.env))
      expect((call.args.env as Record<string, string>).GIT_INDEX_FILE).toBe(index);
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

  // The git runs of one checkpoint, and where its temporary index was, in each layout the
  // worktree's folder can have: git is asked of the index and of linked folders only where the
  // folder's own listing cannot answer.
  const PLAIN_RUNS = ["add", "write-tree", "commit-tree", "update-ref"];
  it.each<{
    layout: string;
    prepare: () => Promise<{ folder: string; gitFolder: string; tree: string[] }>;
    refuseListing?: boolean;
    runs: string[];
  }>([
    {
      layout: "a linked worktree",
      prepare: async () => {
        const w = await changedWorktree();
        return { folder: w, gitFolder: gitDirOf(w), tree: [".gitignore", "new.txt", "src/a.txt"] };
      },
      runs: PLAIN_RUNS,
    },
    {
      layout: "the main checkout",
      prepare: async () => ({
        folder: repo,
        gitFolder: join(repo, ".git"),
        tree: [".gitignore", "README.md", "src/a.txt"],
      }),
      runs: PLAIN_RUNS,
    },
    {
      // git finds that folder from the worktree's real path, which the name alone does not give
      layout: "a worktree whose .git names its git folder by a relative path",
      prepare: async () => {
        const w = await changedWorktree();
        const gitFolder = gitDirOf(w);
        writeFileSync(join(w, ".git"), `gitdir: ${relative(w, gitFolder)}\r\n`);
        return { folder: w, gitFolder, tree: [".gitignore", "new.txt", "src/a.txt"] };
      },
      runs: ["rev-parse", ...PLAIN_RUNS],
    },
    {
      layout: "a worktree with a real folder named like a linked one",
      prepare: async () => {
        const w = await changedWorktree();
        await writeFiles(w, { "vendor/lib.txt": "lib\n" });
        return { folder: w, gitFolder: gitDirOf(w), tree: [".gitignore", "new.txt", "src/a.txt", "vendor/lib.txt"] };
      },
      runs: PLAIN_RUNS,
    },
    {
      layout: "a worktree with a linked folder",
      prepare: async () => {
        await writeFiles(repo, { "node_modules/pkg/index.js": "x\n" });
        const w = await changedWorktree();
        expect((await linkDir(join(w, "node_modules"), join(repo, "node_modules"))).success).toBe(true);
        return { folder: w, gitFolder: gitDirOf(w), tree: [".gitignore", "new.txt", "src/a.txt"] };
      },
      runs: ["ls-files", ...PLAIN_RUNS],
    },
    {
      layout: "a folder inside a worktree, which has no .git of its own",
      prepare: async () => {
        const w = await changedWorktree();
        // staged from there, as "add -A -- ." stages: that folder's files only
        return { folder: join(w, "src"), gitFolder: gitDirOf(w), tree: ["a.txt"] };
      },
      runs: ["rev-parse", ...PLAIN_RUNS],
    },
    {
      layout: "a worktree the file plugin refuses to list",
      prepare: async () => {
        const w = await changedWorktree();
        return { folder: w, gitFolder: gitDirOf(w), tree: [".gitignore", "new.txt", "src/a.txt"] };
      },
      refuseListing: true,
      runs: ["rev-parse", "ls-files", ...PLAIN_RUNS],
    },
  ])("in $layout runs $runs, with the index in its git folder", async ({ prepare, refuseListing, runs }) => {
    const { folder, gitFolder, tree } = await prepare();
    if (refuseListing)
      host.override((cmd) => (cmd === "plugin:fs|read_dir" ? Promise.reject("Refused: out of scope") : undefined));
    const before = host.calls.length;
    const oid = await snapshotCheckpoint(folder, "p", 1, "ls");
    const calls = host.calls.slice(before);
    expect(calls.filter((c) => c.cmd === "run_git").map((c) => (c.args.args as string[])[0])).toEqual(runs);
    const staged = calls.filter((c) => c.cmd === "run_git" && c.args.env);
    expect(staged.length).toBeGreaterThan(0);
    for (const call of staged)
      expect((call.args.env as Record<string, string>).GIT_INDEX_FILE).toBe(
        join(gitFolder, "korvel-checkpoint-p-1.index"),
      );
    expect(treeOf(folder, oid!)).toEqual(tree);
    expect(show(folder, oid!, "%P")).toBe(git(folder, "rev-parse", "HEAD").trim());
    expect(leftovers(gitFolder)).toEqual([]);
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
