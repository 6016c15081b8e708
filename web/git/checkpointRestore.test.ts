import { existsSync, readFileSync, readdirSync, rmSync } from "node:fs";
import { join } from "node:path";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { GIT_HEAVY, git, installNodeHost, makeRepo, writeFiles, type NodeHost } from "../testing/nodeHost";
import { IncompleteRestoreError, checkoutBatches, restorePlan, restoreToCheckpoint } from "./checkpointRestore";
import { snapshotCheckpoint } from "./checkpoints";
import { createWorktree } from "./worktrees";

describe("restorePlan", () => {
  it("takes back what changed or went, and deletes what came", () => {
    expect(
      restorePlan([
        { path: "new.txt", status: "added" },
        { path: "b.txt", status: "modified" },
        { path: "moved.txt", status: "renamed", oldPath: "old.txt" },
        { path: "gone.txt", status: "deleted" },
        { path: "odd.txt", status: "other" },
        { path: "lone.txt", status: "renamed" },
      ]),
    ).toEqual({
      restore: ["b.txt", "old.txt", "gone.txt", "odd.txt", "lone.txt"],
      remove: ["new.txt", "moved.txt"],
    });
  });
});

describe("checkoutBatches", () => {
  it.each([
    ["nothing", [], 10, []],
    ["paths whose sum stays below the limit", ["aa", "bb"], 11, [["aa", "bb"]]],
    ["a sum that reaches the limit", ["aa", "bb"], 10, [["aa"], ["bb"]]],
    ["a path longer than the limit, alone", ["a", "x".repeat(20), "b"], 10, [["a"], ["x".repeat(20)], ["b"]]],
  ])("%s", (_label, paths, limit, batches) => {
    expect(checkoutBatches(paths, limit)).toEqual(batches);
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

const read = (w: string, path: string) => (existsSync(join(w, path)) ? readFileSync(join(w, path), "utf8") : null);
const gitDirOf = (dir: string) => git(dir, "rev-parse", "--absolute-git-dir").trim();
const checkouts = () =>
  host.calls.filter((c) => c.cmd === "run_git" && (c.args.args as string[])[0] === "checkout").length;

/** The worktree's own state that a restore must leave as it is: index bytes, HEAD, branch. */
function ownState(w: string) {
  const gitDir = gitDirOf(w);
  return {
    index: readFileSync(join(gitDir, "index")).toString("base64"),
    head: readFileSync(join(gitDir, "HEAD"), "utf8"),
    branch: git(w, "rev-parse", "HEAD").trim(),
  };
}

describe("restoreToCheckpoint", GIT_HEAVY, () => {
  it("puts the files back, leaves ignored ones and the worktree's own index alone, and keeps an undo point", async () => {
    const w = (await createWorktree(repo, "korvel/work")).path;
    await writeFiles(w, { "notes.txt": "untracked then\n", "keep.log": "ignored then\n" });
    const checkpoint = await snapshotCheckpoint(w, "pane-1", 1, "make");

    rmSync(join(w, "README.md"));
    await writeFiles(w, {
      "src/a.txt": "changed\n",
      "notes.txt": "untracked, changed since\n",
      "created.txt": "new\n",
      "deep/created.txt": "new\n",
      "keep.log": "ignored, changed since\n",
      "fresh.log": "ignored, new\n",
    });
    const before = ownState(w);
    const startedAt = Date.now();

    const safety = await restoreToCheckpoint(w, "pane-1", checkpoint!);

    expect(read(w, "README.md")).toBe("hello\n");
    expect(read(w, "src/a.txt")).toBe("a\n");
    expect(read(w, "notes.txt")).toBe("untracked then\n");
    expect(read(w, "created.txt")).toBeNull();
    expect(read(w, "deep/created.txt")).toBeNull();
    expect(read(w, "keep.log")).toBe("ignored, changed since\n");
    expect(read(w, "fresh.log")).toBe("ignored, new\n");
    expect(ownState(w)).toEqual(before);
    expect(git(w, "status", "--porcelain").trim()).toBe("?? notes.txt");

    const refs = git(w, "for-each-ref", "--format=%(refname) %(objectname)", "refs/korvel").trim().split("\n");
    const safetyRef = refs.find((line) => line.endsWith(` ${safety}`))!;
    const seq = Number(/\/(-\d+) /.exec(safetyRef)![1]);
    expect(seq).toBeLessThanOrEqual(-startedAt);
    expect(git(w, "log", "-1", "--format=%s", safety).trim()).toBe("pre-restore safety");
    expect(git(w, "show", `${safety}:src/a.txt`)).toBe("changed\n");
    expect(git(w, "show", `${safety}:created.txt`)).toBe("new\n");
    expect(readdirSync(gitDirOf(w)).filter((name) => name.startsWith("korvel-"))).toEqual([]);
  });

  it("takes back a file whose name git would read as a pattern", async () => {
    await writeFiles(repo, { ":note.txt": "colon\n", "[ab].txt": "brackets\n", "a.txt": "plain\n" });
    git(repo, "add", "-A");
    git(repo, "commit", "-q", "-m", "odd names");
    const w = (await createWorktree(repo, "korvel/odd")).path;
    const checkpoint = await snapshotCheckpoint(w, "p", 1, "ls");
    await writeFiles(w, { ":note.txt": "changed\n", "[ab].txt": "changed\n", "a.txt": "changed too\n" });
    await restoreToCheckpoint(w, "p", checkpoint!);
    expect([read(w, ":note.txt"), read(w, "[ab].txt"), read(w, "a.txt")]).toEqual(["colon\n", "brackets\n", "plain\n"]);
  });

  it("checks out the paths of a large checkpoint in several runs", async () => {
    const names = Array.from({ length: 500 }, (_, i) => `${"long-folder-name/".repeat(4)}file-${i}.txt`);
    await writeFiles(repo, Object.fromEntries(names.map((name) => [name, `${name}\n`])));
    git(repo, "add", "-A");
    git(repo, "commit", "-q", "-m", "many");
    const w = (await createWorktree(repo, "korvel/many")).path;
    const checkpoint = await snapshotCheckpoint(w, "p", 1, "ls");
    rmSync(join(w, "long-folder-name"), { recursive: true });
    host.calls.length = 0;
    await restoreToCheckpoint(w, "p", checkpoint!);
    // each path costs its length and 3: 500 of them are more than one run's 24,000 characters
    expect(checkouts()).toBe(Math.ceil(names.reduce((sum, name) => sum + name.length + 3, 0) / 24_000));
    expect(checkouts()).toBeGreaterThan(1);
    for (const name of names) expect(read(w, name)).toBe(`${name}\n`);
  });

  it("fails, changing no file, when there is no temporary index to restore through", async () => {
    const w = (await createWorktree(repo, "korvel/work")).path;
    const checkpoint = await snapshotCheckpoint(w, "p", 1, "ls");
    await writeFiles(w, { "src/a.txt": "changed\n", "created.txt": "new\n" });
    const before = ownState(w);
    host.override((cmd, args) => {
      const argv = args.args as string[];
      if (cmd !== "run_git" || argv[2] !== "korvel-restore.index") return undefined;
      return Promise.resolve({ stdout: "", stderr: "fatal: no", code: 128, success: false });
    });
    await expect(restoreToCheckpoint(w, "p", checkpoint!)).rejects.toThrow(/temporary index.*no file was changed/);
    expect([read(w, "src/a.txt"), read(w, "created.txt")]).toEqual(["changed\n", "new\n"]);
    expect(ownState(w)).toEqual(before);
    expect(checkouts()).toBe(0);
  });

  it("names the files it could not delete instead of answering success", async () => {
    const w = (await createWorktree(repo, "korvel/work")).path;
    const checkpoint = await snapshotCheckpoint(w, "p", 1, "ls");
    await writeFiles(w, { "src/a.txt": "changed\n", "stuck.txt": "new\n", "loose.txt": "new\n" });
    host.override((cmd, args) =>
      cmd === "plugin:fs|remove" && args.path === join(w, "stuck.txt")
        ? Promise.reject("Could not remove: permission denied")
        : undefined,
    );
    const failure = await restoreToCheckpoint(w, "p", checkpoint!).catch((error: unknown) => error);
    expect(failure).toBeInstanceOf(IncompleteRestoreError);
    expect((failure as IncompleteRestoreError).undeleted).toEqual(["stuck.txt"]);
    expect((failure as Error).message).toMatch(/could not be deleted: stuck\.txt/);
    expect(git(w, "log", "-1", "--format=%s", (failure as IncompleteRestoreError).safetyOid).trim()).toBe(
      "pre-restore safety",
    );
    expect([read(w, "src/a.txt"), read(w, "loose.txt"), read(w, "stuck.txt")]).toEqual(["a\n", null, "new\n"]);
  });

  it("refuses to start without a safety snapshot, and a commit id that is not one", async () => {
    const w = (await createWorktree(repo, "korvel/work")).path;
    const checkpoint = await snapshotCheckpoint(w, "p", 1, "ls");
    await writeFiles(w, { "created.txt": "new\n" });
    await expect(restoreToCheckpoint(w, "p", "--output=/tmp/x")).rejects.toThrow(/is not a commit id/);
    host.override((cmd, args) =>
      cmd === "run_git" && (args.args as string[])[0] === "write-tree"
        ? Promise.resolve({ stdout: "", stderr: "fatal: broken", code: 128, success: false })
        : undefined,
    );
    await expect(restoreToCheckpoint(w, "p", checkpoint!)).rejects.toThrow(
      "Could not take a pre-restore safety snapshot — refusing to restore without an undo point.",
    );
    expect(read(w, "created.txt")).toBe("new\n");
  });

  it("fails with git's words when the checkpoint cannot be compared", async () => {
    const w = (await createWorktree(repo, "korvel/work")).path;
    await expect(restoreToCheckpoint(w, "p", "0123456789abcdef0123456789abcdef01234567")).rejects.toThrow(
      /bad object|unknown revision|invalid/i,
    );
  });
});
