import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { GIT_HEAVY, git, installNodeHost, makeRepo, writeFiles, type NodeHost } from "../testing/nodeHost";
import { buildHandoffBrief } from "./brief";
import { repoSnapshot } from "./repoSnapshot";

let host: NodeHost;

beforeEach(() => {
  host = installNodeHost();
});

afterEach(() => {
  host.uninstall();
});

const NOW = new Date(Date.UTC(2025, 5, 1, 12, 0, 0, 0));
const briefOf = async (folder: string) =>
  buildHandoffBrief({ cwd: folder, ask: "", snapshot: { blocks: [] } }, await repoSnapshot(folder), NOW);

/** A repository with one modified file, one staged file, a file in the scratch folder and a stale index lock. */
async function busyRepo(): Promise<string> {
  const repo = await makeRepo(host.tempDir("app"), { "README.md": "hello\n", "src/a.ts": "one\n" });
  git(repo, "commit", "-q", "--allow-empty", "-m", "Second commit");
  await writeFiles(repo, { "src/a.ts": "one\ntwo\n", "src/b.ts": "new\n", ".korvel/handoff-1.md": "# brief\n" });
  git(repo, "add", "src/b.ts");
  writeFileSync(join(repo, ".git", "index.lock"), "");
  return repo;
}

describe("repoSnapshot", GIT_HEAVY, () => {
  it("reads a busy repository with every git command, taking no optional locks", async () => {
    const repo = await busyRepo();
    const snapshot = await repoSnapshot(repo);
    expect(snapshot).toMatchObject({
      isRepo: true,
      root: repo,
      branch: "main",
      headSha: git(repo, "rev-parse", "--short", "HEAD").trim(),
      indexLocked: true,
    });
    expect(snapshot.status).toContain(" M src/a.ts");
    expect(snapshot.stagedDiffStat).toContain("src/b.ts");
    expect(snapshot.diffStat).toContain("src/a.ts");
    expect(snapshot.recentCommits?.trim().split("\n")).toHaveLength(2);
    const runs = host.calls.filter((call) => call.cmd === "run_git" && call.args.env !== null);
    expect(runs.map((call) => call.args.args)).toEqual(
      expect.arrayContaining([
        ["rev-parse", "--show-toplevel"],
        ["symbolic-ref", "--short", "HEAD"],
        ["status", "--porcelain"],
        ["diff", "--stat"],
        ["diff", "--cached", "--stat"],
        ["rev-parse", "--short", "HEAD"],
        ["log", "--oneline", "-n", "5"],
        ["rev-parse", "--git-path", "index.lock"],
      ]),
    );
    expect(runs).toHaveLength(8);
    for (const run of runs) expect(run.args.env).toEqual({ GIT_OPTIONAL_LOCKS: "0" });
  });

  it("gives the brief its repository lines, without the scratch folder's file", async () => {
    const repo = await busyRepo();
    const text = await briefOf(repo);
    expect(text).toContain("\n- Branch: `main`\n");
    expect(text).toContain(`\n- Repo root: \`${repo}\`\n`);
    expect(text).toContain("\n- Uncommitted changes: 2 file(s)\n\n```\n M src/a.ts\nA  src/b.ts\n```\n");
    expect(text).not.toMatch(/^.*\.korvel.*$/m);
    expect(text).toMatch(/\nAlready staged:\n```\n src\/b\.ts \| 1 \+\n 1 file changed, 1 insertion\(\+\)\n```\n/);
    expect(text).toMatch(/\nModified but not staged:\n```\n src\/a\.ts \| 1 \+\n/);
    expect(text).toMatch(/\nRecent commits:\n```\n[0-9a-f]+ Second commit\n[0-9a-f]+ initial\n```\n/);
    expect(text).toContain("\n> WARNING: `.git/index.lock` exists.");
  });

  it.each([
    ["from its own root", ""],
    ["from a folder inside it", "sub"],
  ])("warns of the index lock of a linked worktree %s", async (_case, inside) => {
    const repo = await makeRepo(host.tempDir("app"), { "sub/a.ts": "one\n" });
    const tree = join(host.tempDir("trees"), "feature");
    git(repo, "worktree", "add", "-q", "-b", "feature", tree);
    const folder = inside ? join(tree, inside) : tree;
    expect(await repoSnapshot(folder)).toMatchObject({ isRepo: true, root: tree, indexLocked: false });
    // The worktree's lock is where git keeps it, under the main repository's git folder; the
    // main work tree's own lock is no lock of this one.
    writeFileSync(join(repo, ".git", "index.lock"), "");
    expect(await repoSnapshot(folder)).toMatchObject({ indexLocked: false });
    writeFileSync(git(tree, "rev-parse", "--path-format=absolute", "--git-path", "index.lock").trim(), "");
    expect(await repoSnapshot(folder)).toMatchObject({ branch: "feature", indexLocked: true });
    const text = buildHandoffBrief({ cwd: folder, ask: "", snapshot: { blocks: [] } }, await repoSnapshot(folder), NOW);
    expect(text).toContain("\n> WARNING: `.git/index.lock` exists.");
  });

  it("sees the lock of the main work tree from a folder inside it", async () => {
    const repo = await makeRepo(host.tempDir("app"), { "sub/a.ts": "one\n" });
    writeFileSync(join(repo, ".git", "index.lock"), "");
    expect(await repoSnapshot(join(repo, "sub"))).toMatchObject({ isRepo: true, indexLocked: true });
  });

  it("reports a detached HEAD", async () => {
    const repo = await makeRepo(host.tempDir("app"));
    git(repo, "checkout", "-q", "--detach");
    const snapshot = await repoSnapshot(repo);
    expect(snapshot).toMatchObject({ isRepo: true, branch: null, indexLocked: false });
    const text = await briefOf(repo);
    expect(text).toContain("\n- Branch: detached HEAD\n- Repo root:");
    expect(text).toContain("\n- Uncommitted changes: none\n");
  });

  it("reads a folder inside the work tree with the top-level folder as root", async () => {
    const repo = await makeRepo(host.tempDir("app"));
    mkdirSync(join(repo, "sub"));
    expect(await repoSnapshot(join(repo, "sub"))).toMatchObject({ isRepo: true, root: repo });
  });

  it.each([
    ["a plain folder", () => host.tempDir("plain")],
    ["a missing folder", () => join(host.tempDir("gone"), "nothing")],
    ["no folder", () => undefined],
  ])("answers no repository for %s", async (_case, folder) => {
    const where = folder();
    expect(await repoSnapshot(where)).toEqual({ isRepo: false });
    if (where) {
      expect(await briefOf(where)).toContain(
        "\n## Repository state\n\nThis folder is not a git repository, so there is no branch or diff to report.\n",
      );
    }
  });

  it("leaves out only the field of a git command that fails", async () => {
    const repo = await makeRepo(host.tempDir("app"));
    host.override((cmd, args) => {
      const argv = args.args as string[];
      if (cmd === "run_git" && argv[0] === "log") return Promise.reject("git went away");
      if (cmd === "run_git" && argv[0] === "diff")
        return Promise.resolve({ stdout: "x", stderr: "bad", code: 128, success: false });
      return undefined;
    });
    const snapshot = await repoSnapshot(repo);
    expect(snapshot).toMatchObject({ isRepo: true, branch: "main", root: repo });
    expect(snapshot).not.toHaveProperty("recentCommits");
    expect(snapshot).not.toHaveProperty("diffStat");
    expect(snapshot).not.toHaveProperty("stagedDiffStat");
  });

  it("counts the folder as no repository when git cannot be asked at all", async () => {
    const repo = await makeRepo(host.tempDir("app"));
    host.override((cmd) => (cmd === "run_git" ? Promise.reject("no host") : undefined));
    expect(await repoSnapshot(repo)).toEqual({ isRepo: false });
  });
});
