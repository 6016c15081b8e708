import { existsSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { createCheckpointsStore } from "../checkpoints/checkpointsStore";
import { createWorktree } from "../git/worktrees";
import { loadGit } from "../git/load";
import type { Tab } from "../records/workspace";
import { GIT_HEAVY, git, installNodeHost, makeRepo, setUpHook, writeFiles, type NodeHost } from "../testing/nodeHost";
import {
  COMMENT_NO_TERMINAL,
  COMMENT_STAGED,
  COMMENT_UNREACHED,
  RESTORE_OFF,
  TERMINAL_BLOCKS_MERGE,
  TERMINAL_BLOCKS_REMOVAL,
  createPanelStore,
  type PanelStore,
} from "./panelStore";

const sleep = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

describe("the worktrees panel over real git", () => {
  let host: NodeHost;
  let repo: string;
  let worktree: string;
  let tabs: Tab[];
  let typed: { pane: string; text: string }[];
  let opened: string[];
  let writerTakes: boolean;
  let restoreOn: boolean;
  let checkpoints: ReturnType<typeof createCheckpointsStore>;
  let store: PanelStore;

  const paneTab = (cwd: string): Tab => ({
    id: "t1",
    title: "t",
    color: "orange",
    mode: "space",
    layoutId: "single",
    panes: [{ id: "agent", cwd, worktree: { repoPath: repo, branch: "korvel/x", path: worktree } }],
    activePaneId: "agent",
  });
  const state = () => store.getState();
  const entry = () => state().worktrees.find((w) => w.path === worktree);

  // A repository, a worktree and the panel's first load: a dozen git runs, seconds on a loaded
  // machine.
  beforeEach(
    ...setUpHook(
      "a repository with a worktree and the panel's first load",
      async () => {
        host = installNodeHost();
        repo = await makeRepo(host.tempDir("app"), { "a.txt": "a\n", "old.txt": "old\n" });
        worktree = (await createWorktree(repo, "korvel/x")).path;
        tabs = [];
        typed = [];
        opened = [];
        writerTakes = true;
        restoreOn = false;
        checkpoints = createCheckpointsStore({ restoreSettingOn: () => restoreOn });
        store = createPanelStore({
          git: loadGit,
          tabs: () => tabs,
          checkpoints: () => checkpoints.getState(),
          sendPaneInput: (pane, text) => {
            if (writerTakes) typed.push({ pane, text });
            return writerTakes;
          },
          openUrl: async (url) => void opened.push(url),
        });
        await state().load(repo);
      },
      10_000,
    ),
  );

  afterEach(() => {
    state().dispose();
    host.uninstall();
  });

  it("answers no folder and not a repository", async () => {
    await state().load(null);
    expect(state().status).toBe("no-folder");
    await state().load(host.tempDir("plain"));
    expect([state().status, state().worktrees]).toEqual(["not-repo", []]);
  });

  it("removes a dirty worktree only on a third click, and lets the arming run out", GIT_HEAVY, async () => {
    await writeFiles(worktree, { "new.txt": "n\n" });
    await state().refresh();
    expect(entry()?.dirty).toBe(true);
    await state().clickRemove(entry()!);
    expect(state().removeArmed).toBe(worktree);
    await state().clickRemove(entry()!);
    expect(state().error).toBe(
      `"korvel-x" has uncommitted changes. Click Remove again to DISCARD them and force-remove, or open Review to merge/commit first.`,
    );
    expect([state().removeArmed, state().discardArmed]).toEqual([worktree, worktree]);
    await sleep(3300);
    expect([state().removeArmed, state().discardArmed, state().error]).toEqual([null, null, null]);
    expect(existsSync(worktree)).toBe(true);

    await state().clickRemove(entry()!);
    await state().clickRemove(entry()!);
    await state().clickRemove(entry()!);
    expect(existsSync(worktree)).toBe(false);
    expect(git(repo, "branch", "--list", "korvel/x")).toBe("");
    expect(state().error).toBeNull();
    expect(state().worktrees.map((w) => w.path)).toEqual([repo]);
  });

  it("refuses to remove or merge while a terminal works inside the worktree", async () => {
    tabs = [paneTab(join(worktree, "src"))];
    await state().clickRemove(entry()!);
    await state().clickRemove(entry()!);
    expect([state().error, state().status]).toEqual([TERMINAL_BLOCKS_REMOVAL, "error"]);
    await state().openReview(entry()!);
    await state().merge();
    expect(state().error).toBe(TERMINAL_BLOCKS_MERGE);
    expect(existsSync(worktree)).toBe(true);
  });

  it("discards an added file by deleting it and a renamed one by restoring its old path", GIT_HEAVY, async () => {
    await writeFiles(worktree, { "added.txt": "new\n" });
    git(worktree, "mv", "old.txt", "renamed.txt");
    await state().openReview(entry()!);
    expect(state().baseBranch).toBe("main");
    const byPath = (path: string) => state().files.find((f) => f.path === path)!;
    expect(byPath("renamed.txt").status).toBe("renamed");
    state().select("renamed.txt");
    await state().clickDiscard(byPath("added.txt"));
    expect(state().fileDiscardArmed).toBe("added.txt");
    await state().clickDiscard(byPath("added.txt"));
    expect(existsSync(join(worktree, "added.txt"))).toBe(false);
    expect(state().selected).toBe("renamed.txt");
    await state().clickDiscard(byPath("renamed.txt"));
    await state().clickDiscard(byPath("renamed.txt"));
    expect(readFileSync(join(worktree, "old.txt"), "utf8")).toBe("old\n");
    expect(existsSync(join(worktree, "renamed.txt"))).toBe(false);
    expect([state().files, state().selected]).toEqual([[], null]);
  });

  it(
    "commits pending work, merges, and takes the worktree, branch and checkpoint refs with it",
    GIT_HEAVY,
    async () => {
      tabs = [paneTab("/elsewhere")];
      await writeFiles(worktree, { "feature.txt": "f\n" });
      const git = await loadGit();
      await git.snapshotCheckpoint(worktree, "agent", 1, "echo f");
      await state().openReview(entry()!);
      await state().merge();
      expect(state().error).toBeNull();
      expect(state().review).toBeNull();
      expect(readFileSync(join(repo, "feature.txt"), "utf8")).toBe("f\n");
      expect(gitLog(repo)).toContain("Korvel: commit pending work before merging korvel/x");
      expect(existsSync(worktree)).toBe(false);
      expect(gitText(repo, "branch", "--list", "korvel/x")).toBe("");
      expect(gitText(repo, "for-each-ref", "refs/korvel")).toBe("");
    },
  );

  it(
    "pushes to a remote that is not GitHub and says so; a GitHub remote opens the compare page",
    GIT_HEAVY,
    async () => {
      const bare = host.tempDir("remote");
      gitText(bare, "init", "-q", "--bare");
      gitText(repo, "remote", "add", "origin", bare);
      await writeFiles(worktree, { "feature.txt": "f\n" });
      await state().openReview(entry()!);
      await state().push();
      expect(state().error).toBe("Pushed korvel/x. The remote is not GitHub, so open the pull request there yourself.");
      expect(gitText(bare, "log", "-1", "--format=%s", "korvel/x")).toBe(
        "Korvel: commit pending work before opening a PR for korvel/x",
      );
      expect(opened).toEqual([]);

      gitText(repo, "remote", "set-url", "origin", "https://github.com/owner/repo.git");
      gitText(repo, "remote", "set-url", "--push", "origin", bare);
      await state().push();
      expect(state().error).toBeNull();
      expect(opened).toEqual(["https://github.com/owner/repo/compare/main...korvel/x?expand=1"]);
      expect(existsSync(worktree)).toBe(true);
    },
  );

  it("stages the comment in the worktree's terminal without a line end", async () => {
    const line12 = `  ${"y".repeat(200)}`;
    await writeFiles(worktree, {
      "src\x1bx.ts": [...Array.from({ length: 11 }, (_, i) => `l${i}`), line12].join("\n"),
    });
    await state().openReview(entry()!);
    state().setCursorLine(12);
    state().setComment("please\n  rename\r\n");
    state().sendComment();
    expect(state().commentNotice).toBe(COMMENT_NO_TERMINAL);
    expect(typed).toEqual([]);

    tabs = [paneTab(worktree)];
    state().sendComment();
    expect(typed).toEqual([
      {
        pane: "agent",
        text: `Review feedback on src x.ts:12 (\`${"y".repeat(120)}\`): please rename. Please address this.`,
      },
    ]);
    expect([state().commentNotice, state().comment]).toEqual([COMMENT_STAGED, ""]);

    writerTakes = false;
    state().setComment("again");
    state().sendComment();
    expect([state().commentNotice, state().comment]).toEqual([COMMENT_UNREACHED, "again"]);
  });

  it("lists the changes since a checkpoint, and closes the overlay with the failure in the banner", async () => {
    const git = await loadGit();
    const oid = (await git.snapshotCheckpoint(worktree, "agent", 1, "echo"))!;
    await state().openCheckpointDiff(worktree, oid, "echo");
    expect(state().checkpointDiff).toMatchObject({ label: "echo", files: [], selected: null, busy: false });
    await writeFiles(worktree, { "a.txt": "after\n" });
    await state().openCheckpointDiff(worktree, oid, "echo");
    expect(state().checkpointDiff?.files.map((f) => [f.path, f.status, f.base, f.current])).toEqual([
      ["a.txt", "modified", "a\n", "after\n"],
    ]);
    expect(state().checkpointDiff?.selected).toBe("a.txt");
    await state().openCheckpointDiff(worktree, "0".repeat(40), "gone");
    expect(state().checkpointDiff).toBeNull();
    expect(state().status).toBe("error");
    expect(state().error).toMatch(/^fatal: bad object 0{40}/);
  });

  it("restores only with the setting on, after asking", GIT_HEAVY, async () => {
    await writeFiles(worktree, { "a.txt": "changed\n" });
    checkpoints.getState().maybeSnapshot("agent", worktree, [
      {
        id: "b1",
        command: "edit",
        output: "",
        rawOutput: "",
        state: "done",
        exitCode: 0,
        startedAt: 0,
        endedAt: 1,
        telemetry: null,
      },
    ]);
    await checkpoints.getState().byPane.get("agent")!.tail;
    const [checkpoint] = checkpoints.getState().checkpointsFor("agent");
    await writeFiles(worktree, { "a.txt": "later\n" });

    await state().askRestore(worktree, checkpoint!.oid, checkpoint!.label);
    expect(state().restoreQuestion?.label).toBe("edit");
    await state().confirmRestore();
    expect([state().error, state().status, state().restoring]).toEqual([RESTORE_OFF, "error", null]);
    expect(readFileSync(join(worktree, "a.txt"), "utf8")).toBe("later\n");

    restoreOn = true;
    await state().askRestore(worktree, checkpoint!.oid, checkpoint!.label);
    // The same checkpoint's button again confirms.
    await state().askRestore(worktree, checkpoint!.oid, checkpoint!.label);
    expect(state().error).toBeNull();
    expect(readFileSync(join(worktree, "a.txt"), "utf8")).toBe("changed\n");
  });
});

function gitText(cwd: string, ...args: string[]): string {
  return git(cwd, ...args).trim();
}

function gitLog(cwd: string): string {
  return gitText(cwd, "log", "--format=%s", "main");
}
