import { join } from "node:path";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { git, installNodeHost, makeRepo, writeFiles, type NodeHost } from "../testing/nodeHost";
import { encodePathSegments, mergeBranch, pullRequestUrl, pushBranch, remoteUrl } from "./remote";
import { createWorktree } from "./worktrees";

describe("pullRequestUrl", () => {
  const page = "https://github.com/acme/app/compare/main...korvel/fix%20login?expand=1";
  it.each([
    ["https://github.com/acme/app.git", page],
    ["https://github.com/acme/app", page],
    ["https://github.com/acme/app/", page],
    ["http://github.com/acme/app.git/", page],
    ["https://x-access-token:abc@github.com/acme/app.git", page],
    ["  HTTPS://GitHub.com/acme/app.git\n", page],
    ["git@github.com:acme/app.git", page],
    ["git@github.com:acme/app", page],
    ["ssh://git@github.com/acme/app.git", page],
    ["ssh://git@github.com:acme/app", page],
    ["https://github.com/acme/app.js.git", page.replace("app/", "app.js/")],
    ["https://gitlab.com/acme/app.git", null],
    ["https://github.com.evil.example/acme/app", null],
    ["https://github.com/acme/app/extra", null],
    ["https://github.com/acme", null],
    ["git@gitlab.com:acme/app.git", null],
    ["/srv/git/app.git", null],
    ["../bare.git", null],
    ["", null],
  ])("%j gives %j", (remote, url) => {
    expect(pullRequestUrl(remote, "main", "korvel/fix login")).toBe(url);
  });

  it.each([
    ["korvel/fix login", "korvel/fix%20login"],
    ["a/b#c?d", "a/b%23c%3Fd"],
    ["100%", "100%25"],
  ])("encodes %j as %j, keeping its slashes", (name, encoded) => {
    expect(encodePathSegments(name)).toBe(encoded);
  });
});

describe("merge and push", () => {
  let host: NodeHost;
  let repo: string;
  beforeEach(async () => {
    host = installNodeHost();
    repo = await makeRepo(host.tempDir("app"), { "a.txt": "line\n" });
  });
  afterEach(() => host.uninstall());

  async function branchWith(branch: string, files: Record<string, string>): Promise<string> {
    const w = (await createWorktree(repo, branch)).path;
    await writeFiles(w, files);
    git(w, "add", "-A");
    git(w, "commit", "-q", "-m", `work on ${branch}`);
    return w;
  }

  const mergeInProgress = () => {
    try {
      git(repo, "rev-parse", "-q", "--verify", "MERGE_HEAD");
      return true;
    } catch {
      return false;
    }
  };

  it("merges into the target and stays there", async () => {
    await branchWith("korvel/feature", { "b.txt": "b\n" });
    git(repo, "switch", "-q", "-c", "side");
    const output = await mergeBranch(repo, "korvel/feature", "main");
    expect(output).toContain("b.txt");
    expect(git(repo, "symbolic-ref", "--short", "HEAD").trim()).toBe("main");
    expect(git(repo, "show", "main:b.txt")).toBe("b\n");
  });

  it.each([
    ["on a branch", () => git(repo, "switch", "-q", "-c", "side"), "side"],
    ["on the target", () => "", "main"],
    ["on a detached commit", () => git(repo, "switch", "-q", "--detach"), null],
  ])(
    "a conflicting merge started %s leaves the checkout where it stood, with no merge in progress",
    async (_l, standOn, branch) => {
      await branchWith("korvel/clash", { "a.txt": "theirs\n" });
      await writeFiles(repo, { "a.txt": "ours\n" });
      git(repo, "commit", "-q", "-am", "ours");
      standOn();
      const before = git(repo, "rev-parse", "HEAD").trim();
      await expect(mergeBranch(repo, "korvel/clash", "main")).rejects.toThrow(/korvel\/clash|conflict/i);
      expect(mergeInProgress()).toBe(false);
      expect(git(repo, "rev-parse", "HEAD").trim()).toBe(before);
      const onBranch = (() => {
        try {
          return git(repo, "symbolic-ref", "-q", "--short", "HEAD").trim();
        } catch {
          return null;
        }
      })();
      expect(onBranch).toBe(branch);
      expect(git(repo, "status", "--porcelain").trim()).toBe("");
    },
  );

  it("refuses to start while tracked files of the checkout have changes, and says so", async () => {
    await branchWith("korvel/feature", { "b.txt": "b\n" });
    await writeFiles(repo, { "a.txt": "unsaved work\n", "scratch.txt": "untracked is fine\n" });
    host.calls.length = 0;
    await expect(mergeBranch(repo, "korvel/feature", "main")).rejects.toThrow(
      `The checkout at ${repo} has uncommitted changes to tracked files, so korvel/feature was not merged into main; commit or stash them first.`,
    );
    expect(host.calls.map((c) => (c.args.args as string[])[0])).toEqual(["status"]);
    expect(git(repo, "show", "HEAD:a.txt")).toBe("line\n");
  });

  it("fails with git's words when the target does not exist, leaving the checkout as it was", async () => {
    await branchWith("korvel/feature", { "b.txt": "b\n" });
    await expect(mergeBranch(repo, "korvel/feature", "nope")).rejects.toThrow(/nope/);
    expect(git(repo, "symbolic-ref", "--short", "HEAD").trim()).toBe("main");
  });

  it("pushes a worktree's branch to a local bare remote and sets its upstream", async () => {
    const bare = join(host.tempDir("remote"), "app.git");
    git(repo, "init", "-q", "--bare", bare);
    git(repo, "remote", "add", "origin", bare);
    expect(await remoteUrl(repo)).toBe(bare);
    const w = await branchWith("korvel/ship", { "s.txt": "s\n" });
    await pushBranch(w, "korvel/ship");
    expect(git(bare, "rev-parse", "korvel/ship").trim()).toBe(git(w, "rev-parse", "HEAD").trim());
    expect(git(w, "rev-parse", "--abbrev-ref", "@{upstream}").trim()).toBe("origin/korvel/ship");
  });

  it("answers null without a remote, and fails a push with git's words", async () => {
    expect(await remoteUrl(repo)).toBeNull();
    await expect(pushBranch(repo, "main")).rejects.toThrow(/origin/);
  });
});
