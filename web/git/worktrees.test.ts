import { execFileSync } from "node:child_process";
import { existsSync, lstatSync, mkdirSync, readFileSync, rmSync, symlinkSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { git, installNodeHost, makeRepo, writeFiles, type NodeHost } from "../testing/nodeHost";
import { WORKTREE_BRANCH_TEMPLATE, resolveBranchName } from "./branchNames";
import {
  commitAllInWorktree,
  createWorktree,
  currentBranch,
  isGitRepo,
  isWorktreeClean,
  listWorktreeStatus,
  listWorktrees,
  removeWorktree,
} from "./worktrees";

let host: NodeHost;
let repo: string;

beforeEach(async () => {
  host = installNodeHost();
  repo = await makeRepo(host.tempDir("app"));
});

afterEach(() => {
  vi.unstubAllEnvs();
  host.uninstall();
});

const gitRuns = () => host.calls.filter((c) => c.cmd === "run_git").length;

describe("createWorktree", () => {
  it.each([
    ["Fix the login bug!", "korvel/fix-the-login-bug", "korvel-fix-the-login-bug"],
    [
      "Add dark mode to settings & profile",
      "korvel/add-dark-mode-to-settings-profile",
      "korvel-add-dark-mode-to-settings-profile",
    ],
    ["!!!", "korvel/task-task-042", "korvel-task-task-042"],
  ])("the instructions %j give the branch %j in the folder %j", async (instructions, branch, folder) => {
    const name = resolveBranchName(WORKTREE_BRANCH_TEMPLATE, {
      taskSlug: instructions.slice(0, 40),
      taskId: "task-task-042",
    });
    expect(name).toBe(branch);
    const made = await createWorktree(repo, name);
    expect(made.path).toBe(join(`${repo}-worktrees`, folder));
    expect(made.branch).toBe(branch);
    expect(made.head).toBe(git(repo, "rev-parse", "--short", "HEAD").trim());
    expect(await currentBranch(made.path)).toBe(branch);
    expect(await isGitRepo(made.path)).toBe(true);
  });

  it("checks out a branch that already exists instead of failing", async () => {
    git(repo, "branch", "korvel/again");
    const made = await createWorktree(repo, "korvel/again");
    expect(await currentBranch(made.path)).toBe("korvel/again");
  });

  it("starts from the base revision when one is given", async () => {
    const first = git(repo, "rev-parse", "HEAD").trim();
    await writeFiles(repo, { "b.txt": "b\n" });
    git(repo, "add", "-A");
    git(repo, "commit", "-q", "-m", "second");
    const made = await createWorktree(repo, "korvel/old", first);
    expect(git(made.path, "rev-parse", "HEAD").trim()).toBe(first);
  });

  it("fails before running git when the folder already exists", async () => {
    const folder = join(`${repo}-worktrees`, "korvel-taken");
    mkdirSync(folder, { recursive: true });
    await expect(createWorktree(repo, "korvel/taken")).rejects.toThrow(`Worktree path already exists: ${folder}`);
    expect(gitRuns()).toBe(0);
  });

  it("links the heavy folders and copies the environment files when the switch is on", async () => {
    vi.stubEnv("VITE_KORVEL_WORKTREE_AUTOLINK", "true");
    await writeFiles(repo, {
      "node_modules/x/index.js": "x\n",
      ".env": "A=1\n",
      ".gitignore": "node_modules/\n.env\n",
    });
    const made = await createWorktree(repo, "korvel/linked");
    expect(lstatSync(join(made.path, "node_modules")).isSymbolicLink()).toBe(true);
    expect(readFileSync(join(made.path, ".env"), "utf8")).toBe("A=1\n");
    expect(existsSync(join(made.path, ".venv"))).toBe(false);
  });

  it("makes neither links nor copies while the switch is off", async () => {
    await writeFiles(repo, { "node_modules/x/index.js": "x\n", ".env": "A=1\n" });
    const made = await createWorktree(repo, "korvel/plain");
    expect(existsSync(join(made.path, "node_modules"))).toBe(false);
    expect(existsSync(join(made.path, ".env"))).toBe(false);
  });
});

describe("removeWorktree", () => {
  it.each([
    ["the repository itself", (r: string) => r],
    ["a sibling folder", (r: string) => join(r, "..", "elsewhere")],
    ["a way out of the base", (r: string) => `${r}-worktrees/../${r.split("/").pop()}`],
    ["a base of another case", (r: string) => `${r}-WORKTREES/x`],
  ])("refuses %s without running git", async (_label, pathOf) => {
    const target = pathOf(repo);
    await expect(removeWorktree(repo, target)).rejects.toThrow(
      `Refusing to remove path outside the worktree base: ${target}`,
    );
    expect(host.calls).toEqual([]);
    expect(existsSync(join(repo, "README.md"))).toBe(true);
  });

  it("removes a clean worktree and keeps its branch", async () => {
    const made = await createWorktree(repo, "korvel/done");
    await expect(removeWorktree(repo, made.path)).resolves.toEqual({ removed: true, dirtyBlocked: false });
    expect(existsSync(made.path)).toBe(false);
    expect(git(repo, "branch", "--list", "korvel/done").trim()).toBe("korvel/done");
  });

  it("keeps a dirty worktree unless forced, and puts its links back", async () => {
    vi.stubEnv("VITE_KORVEL_WORKTREE_AUTOLINK", "1");
    await writeFiles(repo, { "node_modules/x/index.js": "x\n", ".gitignore": "node_modules/\n" });
    const made = await createWorktree(repo, "korvel/busy");
    await writeFiles(made.path, { "README.md": "changed\n" });
    await expect(removeWorktree(repo, made.path)).resolves.toEqual({ removed: false, dirtyBlocked: true });
    expect(readFileSync(join(made.path, "README.md"), "utf8")).toBe("changed\n");
    expect(lstatSync(join(made.path, "node_modules")).isSymbolicLink()).toBe(true);
    // the folder the link pointed to is untouched
    expect(existsSync(join(repo, "node_modules", "x", "index.js"))).toBe(true);

    await expect(removeWorktree(repo, made.path, { force: true })).resolves.toEqual({
      removed: true,
      dirtyBlocked: false,
    });
    expect(existsSync(made.path)).toBe(false);
    expect(existsSync(join(repo, "node_modules", "x", "index.js"))).toBe(true);
  });

  // git words a refusal differently from version to version; each of these words alone means the
  // worktree holds work, and any other refusal is an error.
  it.each([
    ["fatal: 'w' contains modified files", true],
    ["fatal: 'w' has untracked files", true],
    ["fatal: refusing to remove 'w', use --force", true],
    ["fatal: 'w' is dirty", true],
    ["fatal: 'w' is locked", false],
  ])("a refusal that says %j is a dirty worktree: %s", async (refusal, dirty) => {
    const made = await createWorktree(repo, "korvel/refused");
    const bin = host.tempDir("bin");
    const realGit = execFileSync("sh", ["-c", "command -v git"], { encoding: "utf8" }).trim();
    writeFileSync(
      join(bin, "git"),
      `#!/bin/sh\ncase " $* " in *" worktree remove "*) echo "$KORVEL_TEST_REFUSAL" >&2; exit 128;; esac\nexec ${realGit} "$@"\n`,
      { mode: 0o755 },
    );
    vi.stubEnv("PATH", `${bin}:${process.env.PATH ?? ""}`);
    vi.stubEnv("KORVEL_TEST_REFUSAL", refusal);
    const removal = removeWorktree(repo, made.path);
    if (dirty) await expect(removal).resolves.toEqual({ removed: false, dirtyBlocked: true });
    else await expect(removal).rejects.toThrow(/is locked/);
    expect(existsSync(made.path)).toBe(true);
  });

  it("answers removed for a folder that is gone and not registered", async () => {
    const gone = join(`${repo}-worktrees`, "never-made");
    await expect(removeWorktree(repo, gone)).resolves.toEqual({ removed: true, dirtyBlocked: false });
    expect(host.calls.filter((c) => c.cmd === "run_git").map((c) => (c.args.args as string[]).join(" "))).toEqual([
      "worktree list --porcelain",
      "worktree prune",
    ]);
  });
});

describe("listing and status", () => {
  it("lists the main checkout first, then the agent worktrees with their state", async () => {
    const clean = await createWorktree(repo, "korvel/clean");
    const dirty = await createWorktree(repo, "korvel/dirty");
    await writeFiles(dirty.path, { "new.txt": "n\n" });
    const head = git(repo, "rev-parse", "HEAD").trim().slice(0, 7);
    expect(await listWorktrees(repo)).toEqual([
      { path: repo, branch: "main", head },
      { path: clean.path, branch: "korvel/clean", head },
      { path: dirty.path, branch: "korvel/dirty", head },
    ]);
    const status = await listWorktreeStatus(repo);
    expect(status.map((w) => [w.branch, w.isMain, w.dirty])).toEqual([
      ["main", true, false],
      ["korvel/clean", false, false],
      ["korvel/dirty", false, true],
    ]);
  });

  it("marks a worktree whose folder vanished as unreadable, and a detached one without branch", async () => {
    const detached = await createWorktree(repo, "korvel/detached");
    git(detached.path, "switch", "-q", "--detach");
    const lost = await createWorktree(repo, "korvel/lost");
    rmSync(lost.path, { recursive: true });
    const status = await listWorktreeStatus(repo);
    expect(status.map((w) => [w.branch, w.isMain, w.dirty])).toEqual([
      ["main", true, false],
      [null, false, false],
      ["korvel/lost", false, null],
    ]);
  });

  it("answers false, null and an empty list outside a repository", async () => {
    const plain = host.tempDir("plain");
    expect(await isGitRepo(plain)).toBe(false);
    expect(await currentBranch(plain)).toBeNull();
    expect(await listWorktrees(plain)).toEqual([]);
    expect(await isWorktreeClean(plain)).toBe(false);
  });

  it("tells a clean worktree from one with changes or commits of its own", async () => {
    const made = await createWorktree(repo, "korvel/ahead");
    expect(await isWorktreeClean(made.path, "main")).toBe(true);
    await writeFiles(made.path, { "x.txt": "x\n" });
    expect(await isWorktreeClean(made.path)).toBe(false);
    git(made.path, "add", "-A");
    git(made.path, "commit", "-q", "-m", "x");
    expect(await isWorktreeClean(made.path)).toBe(true);
    expect(await isWorktreeClean(made.path, "main")).toBe(false);
  });
});

describe("commitAllInWorktree", () => {
  it("commits the work but never the linked folders", async () => {
    await writeFiles(repo, {
      "node_modules/x/index.js": "x\n",
      "vendor/lib.txt": "v\n",
      ".gitignore": "node_modules/\n",
    });
    git(repo, "add", "-A");
    git(repo, "commit", "-q", "-m", "vendored");
    const made = await createWorktree(repo, "korvel/work");
    symlinkSync(join(repo, "node_modules"), join(made.path, "node_modules"), "dir");
    // only the link: nothing to commit, and the worktree counts as clean
    expect(await commitAllInWorktree(made.path, "nothing")).toBe(false);
    expect(await isWorktreeClean(made.path)).toBe(true);

    await writeFiles(made.path, { "src/new.ts": "n\n", "vendor/lib.txt": "changed\n" });
    expect(await commitAllInWorktree(made.path, "agent work")).toBe(true);
    expect(git(made.path, "log", "-1", "--format=%s").trim()).toBe("agent work");
    const tree = git(made.path, "ls-tree", "-r", "--name-only", "HEAD").trim().split("\n");
    expect(tree).toEqual([".gitignore", "README.md", "src/new.ts", "vendor/lib.txt"]);
    expect(git(made.path, "show", "HEAD:vendor/lib.txt")).toBe("changed\n");
    expect(git(made.path, "status", "--porcelain").trim()).toBe("?? node_modules");
  });

  it("fails with a sentence when the status cannot be read", async () => {
    await expect(commitAllInWorktree(join(host.tempDir("x"), "missing"), "m")).rejects.toThrow(/failed to execute git/);
  });
});
