import { existsSync, lstatSync, mkdirSync, symlinkSync } from "node:fs";
import { join } from "node:path";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installNodeHost, type NodeHost } from "../testing/nodeHost";
import { autolinkEnabled, planEnvCopies, planLinks, relinkWorktreeDirs, unlinkWorktreeLinks } from "./links";
import { runGit } from "./runner";

describe("plans", () => {
  const inRepo = (p: string) => ["/r/node_modules", "/r/target", "/r/vendor", "/r/.env", "/r/.env.local"].includes(p);
  const inWorktree = (p: string) => ["/w/vendor", "/w/.env"].includes(p);

  it("links each heavy folder the repository has and the worktree lacks, in order", () => {
    expect(planLinks("/r", "/w", inRepo, inWorktree)).toEqual([
      { link: "/w/node_modules", target: "/r/node_modules" },
      { link: "/w/target", target: "/r/target" },
    ]);
  });

  it("copies each environment file the worktree lacks", () => {
    expect(planEnvCopies("/r", "/w", inRepo, inWorktree)).toEqual([{ src: "/r/.env.local", dest: "/w/.env.local" }]);
  });

  it.each([
    ["1", true],
    ["true", true],
    ["TRUE", false],
    ["0", false],
    ["", false],
  ])("the switch set to %j is on: %j", (value, on) => {
    vi.stubEnv("VITE_KORVEL_WORKTREE_AUTOLINK", value);
    expect(autolinkEnabled()).toBe(on);
    vi.unstubAllEnvs();
  });
});

describe("links on disk", () => {
  let host: NodeHost;
  beforeEach(() => {
    host = installNodeHost();
  });
  afterEach(() => host.uninstall());

  it("removes the links and leaves real folders and the link targets", async () => {
    const r = host.tempDir("r");
    const w = host.tempDir("w");
    mkdirSync(join(r, "node_modules", "pkg"), { recursive: true });
    mkdirSync(join(r, ".venv"));
    mkdirSync(join(w, "target"));
    await relinkWorktreeDirs(r, w);
    expect(lstatSync(join(w, "node_modules")).isSymbolicLink()).toBe(true);
    expect(lstatSync(join(w, ".venv")).isSymbolicLink()).toBe(true);
    await unlinkWorktreeLinks(w);
    expect(existsSync(join(w, "node_modules"))).toBe(false);
    expect(existsSync(join(w, ".venv"))).toBe(false);
    expect(existsSync(join(w, "target"))).toBe(true);
    expect(existsSync(join(r, "node_modules", "pkg"))).toBe(true);
  });

  it("leaves a name the worktree already has, even a dangling link, and links the rest", async () => {
    const r = host.tempDir("r");
    const w = host.tempDir("w");
    mkdirSync(join(r, "node_modules"));
    mkdirSync(join(r, "vendor"));
    // a dangling link counts as present in the worktree, so it is neither replaced nor followed
    symlinkSync(join(r, "gone"), join(w, "node_modules"));
    await relinkWorktreeDirs(r, w);
    expect(lstatSync(join(w, "vendor")).isSymbolicLink()).toBe(true);
  });
});

describe("runGit", () => {
  let host: NodeHost;
  beforeEach(() => {
    host = installNodeHost();
  });
  afterEach(() => host.uninstall());

  it("passes the folder, the arguments and the environment, or null without one", async () => {
    const dir = host.tempDir("d");
    const plain = await runGit(dir, ["rev-parse", "--is-inside-work-tree"]);
    expect(plain).toMatchObject({ success: false, code: 128 });
    expect(plain.stderr).toMatch(/not a git repository/);
    const withEnv = await runGit(dir, ["var", "GIT_AUTHOR_IDENT"], {
      GIT_AUTHOR_NAME: "Ada",
      GIT_AUTHOR_EMAIL: "a@x.invalid",
    });
    expect(withEnv.stdout).toMatch(/^Ada <a@x\.invalid>/);
    expect(host.calls.map((c) => c.args.env)).toEqual([
      null,
      { GIT_AUTHOR_NAME: "Ada", GIT_AUTHOR_EMAIL: "a@x.invalid" },
    ]);
  });

  it("answers code -1 when git cannot start in a missing folder", async () => {
    const out = await runGit(join(host.tempDir("d"), "missing"), ["status"]);
    expect(out).toMatchObject({ stdout: "", code: -1, success: false });
    expect(out.stderr).toMatch(/^failed to execute git: /);
  });
});
