import { existsSync, readFileSync, rmSync } from "node:fs";
import { join } from "node:path";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createWorktree } from "../git/worktrees";
import { cleanupCheckpointRefs } from "../git/checkpoints";
import type { CommandBlock } from "../records/commandBlock";
import { commandBlock } from "../testing/blocks";
import { GIT_HEAVY, git, installNodeHost, makeRepo, writeFiles, type NodeHost } from "../testing/nodeHost";
import { CHECKPOINT_LIMIT, createCheckpointsStore, type CheckpointsStore } from "./checkpointsStore";

let host: NodeHost;
let repo: string;
let worktree: string;
let settingOn: boolean;
let store: CheckpointsStore;

beforeEach(async () => {
  host = installNodeHost();
  repo = await makeRepo(host.tempDir("app"), { "README.md": "hello\n", ".gitignore": "*.log\n" });
  worktree = (await createWorktree(repo, "korvel/work")).path;
  settingOn = false;
  store = createCheckpointsStore({ restoreSettingOn: () => settingOn });
}, GIT_HEAVY.timeout);

afterEach(() => {
  vi.unstubAllEnvs();
  host.uninstall();
});

let nextId = 0;
const block = (command: string, exitCode: number | null = 0, state: CommandBlock["state"] = "done"): CommandBlock =>
  commandBlock({ id: `b${++nextId}`, command, state, exitCode: state === "done" ? exitCode : null });

/** Hands the blocks over as the pane chrome does and waits for the queued snapshot. */
async function blocksChanged(paneId: string, blocks: CommandBlock[], folder = worktree): Promise<void> {
  store.getState().maybeSnapshot(paneId, folder, blocks);
  await store.getState().byPane.get(paneId)?.tail;
}

const labels = (paneId: string) =>
  store
    .getState()
    .checkpointsFor(paneId)
    .map((c) => `${c.seq} ${c.label}`);
const gitRuns = () => host.calls.filter((c) => c.cmd === "run_git").length;
const refs = () => git(repo, "for-each-ref", "--format=%(refname)", "refs/korvel").trim().split("\n").filter(Boolean);

describe("maybeSnapshot", GIT_HEAVY, () => {
  it("takes a checkpoint of a finished command under the pane's ref, leaving the worktree's index and HEAD", async () => {
    await writeFiles(worktree, { "README.md": "changed\n", "new.txt": "new\n", "out.log": "ignored\n" });
    const gitDir = git(worktree, "rev-parse", "--absolute-git-dir").trim();
    // Read before any status, which may rewrite the index.
    const ownFiles = () => ["index", "HEAD"].map((name) => readFileSync(join(gitDir, name)).toString("base64"));
    const filesBefore = ownFiles();
    const before = Date.now();
    await blocksChanged("tab-1/pane 2", [block("echo hi")]);
    expect(ownFiles()).toEqual(filesBefore);
    expect(git(worktree, "status", "--porcelain").trim()).toBe("M README.md\n?? new.txt");
    const [checkpoint] = store.getState().checkpointsFor("tab-1/pane 2");
    expect(checkpoint).toMatchObject({ seq: 1, label: "echo hi", command: "echo hi" });
    expect(checkpoint!.at).toBeGreaterThanOrEqual(before);
    expect(git(repo, "rev-parse", "refs/korvel/checkpoints/tab-1-pane-2/1").trim()).toBe(checkpoint!.oid);
    expect(git(repo, "log", "-1", "--format=%an|%cn|%s", checkpoint!.oid).trim()).toBe(
      "Korvel Checkpoint|Korvel Checkpoint|echo hi",
    );
    expect(git(repo, "ls-tree", "-r", "--name-only", checkpoint!.oid).trim()).toBe(".gitignore\nREADME.md\nnew.txt");
    expect(store.getState().byPane.get("tab-1/pane 2")).toMatchObject({ worktreePath: worktree, nextSeq: 2 });
  });

  it("labels a failed command with its code and cuts a long one, in the list and the commit", async () => {
    const long = `echo ${"x".repeat(95)}`;
    const blocks = [block("  false  ", 1)];
    await blocksChanged("p", blocks);
    blocks.push(block(long));
    await blocksChanged("p", blocks);
    expect(labels("p")).toEqual(["1 false (exit 1)", `2 ${long.slice(0, 57)}…`]);
    const [failed] = store.getState().checkpointsFor("p");
    expect(failed!.command).toBe("  false  ");
    expect(git(repo, "log", "-1", "--format=%s", failed!.oid).trim()).toBe("false (exit 1)");
  });

  it("takes nothing for Enter at the prompt, a running command or a block already taken", async () => {
    const blocks = [block("make")];
    await blocksChanged("p", blocks);
    const runs = gitRuns();
    await blocksChanged("p", blocks);
    blocks.push(block(""));
    await blocksChanged("p", blocks);
    blocks.push(block("npm test", null, "running"));
    await blocksChanged("p", blocks);
    expect(labels("p")).toEqual(["1 make"]);
    expect(gitRuns()).toBe(runs);
  });

  it("takes only the newer of two commands that finished between two calls", async () => {
    const blocks = [block("one")];
    await blocksChanged("p", blocks);
    blocks.push(block("two"), block("three"));
    await blocksChanged("p", blocks);
    await blocksChanged("p", blocks);
    expect(labels("p")).toEqual(["1 one", "2 three"]);
  });

  it("runs one pane's snapshots one after the other, in their order", async () => {
    const blocks: CommandBlock[] = [];
    for (const command of ["a", "b", "c"]) {
      blocks.push(block(command));
      store.getState().maybeSnapshot("p", worktree, [...blocks]);
    }
    await store.getState().byPane.get("p")!.tail;
    expect(labels("p")).toEqual(["1 a", "2 b", "3 c"]);
    const indexSeqs = host.calls
      .map((c) => (c.args.env as Record<string, string> | null | undefined)?.GIT_INDEX_FILE)
      .filter((index): index is string => index !== undefined)
      .map((index) => Number(/-(\d+)\.index$/.exec(index)![1]));
    expect(indexSeqs).toEqual([...indexSeqs].sort((x, y) => x - y));
    expect(new Set(indexSeqs)).toEqual(new Set([1, 2, 3]));
  });

  it("keeps a number that failed unused, and stores nothing without a worktree or a command", async () => {
    await blocksChanged("p", [block("ls")], "");
    await blocksChanged("p", [block("")]);
    expect(store.getState().byPane.size).toBe(0);
    await blocksChanged("p", [block("ls")], host.tempDir("not-a-repo"));
    expect(labels("p")).toEqual([]);
    await blocksChanged("p", [block("ls"), block("pwd")]);
    expect(labels("p")).toEqual(["2 pwd"]);
  });

  it("keeps the newest 50 in the list; the ref of one that left stays until the cleanup", async () => {
    const blocks: CommandBlock[] = [];
    for (let i = 1; i <= CHECKPOINT_LIMIT + 1; i++) {
      blocks.push(block(`step ${i}`));
      store.getState().maybeSnapshot("p", worktree, [...blocks]);
    }
    await store.getState().byPane.get("p")!.tail;
    const list = store.getState().checkpointsFor("p");
    expect(list.length).toBe(CHECKPOINT_LIMIT);
    expect(list[0]!.seq).toBe(2);
    expect(list[CHECKPOINT_LIMIT - 1]!.label).toBe("step 51");
    expect(refs()).toContain("refs/korvel/checkpoints/p/1");
    expect(refs().length).toBe(CHECKPOINT_LIMIT + 1);
    await cleanupCheckpointRefs(repo, "p");
    expect(refs()).toEqual([]);
  }, 600_000);
});

describe("finding and forgetting panes", GIT_HEAVY, () => {
  it("finds the first pane of a worktree in the order the panes came, and forgets a cleared one", async () => {
    await blocksChanged("first", [block("ls")]);
    await blocksChanged("second", [block("ls")], `${worktree}/`);
    expect(store.getState().paneForWorktree(`${worktree}/./`)).toBe("first");
    expect(store.getState().paneForWorktree(repo)).toBeNull();
    store.getState().clearPane("first");
    expect(store.getState().checkpointsFor("first")).toEqual([]);
    expect(store.getState().paneForWorktree(worktree)).toBe("second");
    // the refs stay: only the worktrees panel removes them, with the worktree
    expect(refs()).toEqual(["refs/korvel/checkpoints/first/1", "refs/korvel/checkpoints/second/1"]);
  });
});

describe("restore", GIT_HEAVY, () => {
  async function checkpointThenChange(): Promise<string> {
    await blocksChanged("p", [block("make")]);
    rmSync(join(worktree, "README.md"));
    await writeFiles(worktree, { "created.txt": "new\n", "build.log": "ignored\n" });
    return store.getState().checkpointsFor("p")[0]!.oid;
  }

  it("fails with restore-disabled before any git command while the switch and the setting are off", async () => {
    const oid = await checkpointThenChange();
    host.calls.length = 0;
    await expect(store.getState().restore("p", worktree, oid)).rejects.toThrow(/^restore-disabled$/);
    expect(host.calls).toEqual([]);
    expect(existsSync(join(worktree, "created.txt"))).toBe(true);
  });

  it("with the setting on brings the worktree back and keeps the safety snapshot out of the list", async () => {
    const oid = await checkpointThenChange();
    settingOn = true;
    const safety = await store.getState().restore("p", worktree, oid);
    expect(readFileSync(join(worktree, "README.md"), "utf8")).toBe("hello\n");
    expect(existsSync(join(worktree, "created.txt"))).toBe(false);
    expect(existsSync(join(worktree, "build.log"))).toBe(true);
    expect(labels("p")).toEqual(["1 make"]);
    expect(refs()).toContainEqual(expect.stringMatching(/^refs\/korvel\/checkpoints\/p\/-\d+$/));
    expect(git(repo, "log", "-1", "--format=%s", safety).trim()).toBe("pre-restore safety");
  });

  it.each([
    ["1", true],
    ["true", true],
    ["0", false],
    ["yes", false],
  ])("with the build switch set to %j and the setting off, restore is allowed: %j", async (value, allowed) => {
    vi.stubEnv("VITE_KORVEL_CHECKPOINT_RESTORE", value);
    const oid = await checkpointThenChange();
    const restored = store.getState().restore("p", worktree, oid);
    if (allowed) await expect(restored).resolves.toMatch(/^[0-9a-f]{40}$/);
    else await expect(restored).rejects.toThrow("restore-disabled");
    expect(existsSync(join(worktree, "created.txt"))).toBe(!allowed);
  });
});
