// Names and revisions that would read as git options or ranges are refused before git runs.
import { existsSync } from "node:fs";
import { join } from "node:path";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { git, installNodeHost, makeRepo, writeFiles, type NodeHost } from "../testing/nodeHost";
import { diffAgainstPoint, worktreeDiff } from "./diff";
import { mergeBranch, pushBranch } from "./remote";
import { revertFileToBase } from "./revert";
import { createWorktree, deleteBranch, isWorktreeClean } from "./worktrees";

let host: NodeHost;
let repo: string;
let marker: string;

beforeEach(async () => {
  host = installNodeHost();
  repo = await makeRepo(host.tempDir("app"));
  marker = join(host.tempDir("marks"), "ran");
  host.calls.length = 0;
});

afterEach(() => host.uninstall());

describe("option injection", () => {
  const upload = () => `--upload-pack=touch ${marker}`;
  it.each<[string, () => Promise<unknown>, RegExp]>([
    [
      "a branch -x to createWorktree",
      () => createWorktree(repo, "-x"),
      /"-x" is not a valid branch name \(it begins with "-"\)/,
    ],
    [
      "a base --upload-pack=... to createWorktree",
      () => createWorktree(repo, "korvel/ok", upload()),
      /not a valid branch or commit/,
    ],
    ["a revision with .. to worktreeDiff", () => worktreeDiff(repo, "main..other"), /it contains "\.\."/],
    ["a revision with .. to diffAgainstPoint", () => diffAgainstPoint(repo, "HEAD..x"), /it contains "\.\."/],
    [
      "a base --output=... to revertFileToBase",
      () => revertFileToBase(repo, `--output=${marker}`, { path: "README.md", status: "modified" }),
      /begins with "-"/,
    ],
    ["a base with .. to isWorktreeClean", () => isWorktreeClean(repo, "a..b"), /it contains "\.\."/],
    ["a branch -x to mergeBranch", () => mergeBranch(repo, "-x", "main"), /"-x" is not a valid branch name/],
    ["a target --upload-pack=... to mergeBranch", () => mergeBranch(repo, "main", upload()), /not a valid branch name/],
    ["a branch --upload-pack=... to pushBranch", () => pushBranch(repo, upload()), /not a valid branch name/],
    ["a refspec a:b to pushBranch", () => pushBranch(repo, "main:other"), /not a valid branch name/],
    ["a branch -D to deleteBranch", () => deleteBranch(repo, "-D"), /not a valid branch name/],
    ["a branch with a blank to createWorktree", () => createWorktree(repo, "a b"), /not a valid branch name/],
  ])("%s is refused before git runs", async (_label, call, message) => {
    await expect(call()).rejects.toThrow(message);
    await expect(call()).rejects.toThrow(/so git was not run\.$/);
    expect(host.calls).toEqual([]);
    expect(existsSync(marker)).toBe(false);
  });

  it("switches back to a branch named like an option, read from the repository, as a name", async () => {
    // git itself refuses such a name; a ref written directly still makes one
    git(repo, "update-ref", "refs/heads/-evil", "HEAD");
    git(repo, "symbolic-ref", "HEAD", "refs/heads/-evil");
    const w = (await createWorktree(repo, "korvel/clash")).path;
    await writeFiles(w, { "README.md": "theirs\n" });
    git(w, "commit", "-q", "-am", "theirs");
    git(repo, "switch", "-q", "main");
    await writeFiles(repo, { "README.md": "ours\n" });
    git(repo, "commit", "-q", "-am", "ours");
    git(repo, "symbolic-ref", "HEAD", "refs/heads/-evil");
    git(repo, "reset", "-q", "--hard");
    await expect(mergeBranch(repo, "korvel/clash", "main")).rejects.toThrow(/conflicts/);
    expect(git(repo, "symbolic-ref", "HEAD").trim()).toBe("refs/heads/-evil");
  });
});
