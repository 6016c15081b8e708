import { afterEach, describe, expect, it } from "vitest";
import { HOST_UNAVAILABLE } from "../bridge";
import { loadGit } from "./load";

describe("the git module", () => {
  afterEach(() => {
    delete (globalThis as { window?: unknown }).window;
  });

  it("is loaded once and offers its operations under their names", async () => {
    const first = loadGit();
    expect(loadGit()).toBe(first);
    const git = await first;
    const functions = [
      "runGit",
      "isGitRepo",
      "slugify",
      "resolveBranchName",
      "sanitizeForPath",
      "defaultWorktreeBase",
      "harnessWorktreeBase",
      "isInsideBase",
      "autolinkEnabled",
      "linkDir",
      "unlinkDir",
      "planLinks",
      "planEnvCopies",
      "relinkWorktreeDirs",
      "unlinkWorktreeLinks",
      "bootstrapWorktree",
      "createWorktree",
      "removeWorktree",
      "commitAllInWorktree",
      "deleteBranch",
      "isWorktreeClean",
      "currentBranch",
      "listWorktrees",
      "listWorktreeStatus",
      "parseNameStatus",
      "worktreeDiff",
      "revertPlan",
      "revertFileToBase",
      "mergeBranch",
      "remoteUrl",
      "pushBranch",
      "pullRequestUrl",
      "fileMatchesDiff",
      "snapshotCheckpoint",
      "restoreToCheckpoint",
      "restorePlan",
      "cleanupCheckpointRefs",
      "checkpointRefPrefix",
      "checkpointRefName",
    ];
    for (const name of functions) expect(typeof (git as Record<string, unknown>)[name], name).toBe("function");
    expect(git.WORKTREE_BRANCH_TEMPLATE).toBe("korvel/{{task_slug}}");
    expect(git.LINKED_DIRS).toEqual(["node_modules", ".venv", "target", "vendor"]);
    expect(git.COPIED_ENV_GLOBS).toEqual([".env", ".env.local", ".env.development.local"]);
  });

  it("turns a rejected host call into an error with the host's words", async () => {
    const git = await loadGit();
    await expect(git.runGit("/tmp", ["status"])).rejects.toThrow(HOST_UNAVAILABLE);
    const g = globalThis as { window?: unknown };
    g.window = { __KORVEL_IPC__: { invoke: () => Promise.reject("invalid args `cwd`"), listen: async () => () => {} } };
    await expect(git.isGitRepo("/tmp")).rejects.toThrow("invalid args `cwd`");
  });
});
