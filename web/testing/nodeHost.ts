// A host for tests in plain Node: answers the bridge's calls the way the native host does, with
// the real git, real symbolic links and real files (the fs plugin's commands go to NodeFsHost), so front-end code runs end to end without
// the window. Install it with `installNodeHost()`; `calls` records every command it was given.
import { execFile, execFileSync } from "node:child_process";
import * as fs from "node:fs/promises";
import { mkdtempSync, rmSync } from "node:fs";
import { availableParallelism, loadavg, tmpdir } from "node:os";
import { join } from "node:path";
import { NodeFsHost } from "../files/testing/nodeFsHost";
import type { CommandOutput } from "../git/runner";

export type Args = Record<string, unknown>;
type Handler = (args: Args) => Promise<unknown>;

export interface NodeHost {
  /** Each command with its arguments, in call order. */
  calls: { cmd: string; args: Args }[];
  /** The folder HOME points to while the host is installed. */
  home: string;
  /**
   * Answers a call in the host's place: `answer` returns the answer (a rejected promise for a
   * failure), or undefined to let the host answer as usual. Calls are recorded either way.
   */
  override(answer: (cmd: string, args: Args) => Promise<unknown> | undefined): void;
  /** A fresh temporary folder under the host's own root, removed by `uninstall`. */
  tempDir(prefix?: string): string;
  uninstall(): void;
}

function text(args: Args, key: string): string {
  const value = args[key];
  if (typeof value !== "string") throw `invalid args \`${key}\`: expected a string`;
  return value;
}

function textList(args: Args, key: string): string[] {
  const value = args[key];
  if (!Array.isArray(value) || value.some((v) => typeof v !== "string")) {
    throw `invalid args \`${key}\`: expected a list of strings`;
  }
  return value as string[];
}

function envMap(args: Args): Record<string, string> {
  const value = args.env;
  if (value === undefined || value === null) return {};
  if (typeof value !== "object" || Object.values(value).some((v) => typeof v !== "string")) {
    throw "invalid args `env`: expected an object of strings";
  }
  return value as Record<string, string>;
}

function output(stdout: string, stderr: string, code: number): CommandOutput {
  return { stdout, stderr, code, success: code === 0 };
}

function runGit(args: Args): Promise<CommandOutput> {
  const cwd = text(args, "cwd");
  const argv = textList(args, "args");
  const env = { ...process.env, LC_ALL: "C", GIT_TERMINAL_PROMPT: "0", ...envMap(args) };
  return new Promise((resolve) => {
    const child = execFile("git", argv, { cwd, env, encoding: "utf8", maxBuffer: 1 << 30 }, (error, stdout, stderr) => {
      if (error && typeof error.code === "string") {
        resolve(output("", `failed to execute git: ${error.message}`, -1));
      } else {
        resolve(output(stdout, stderr, error ? (child.exitCode ?? -1) : 0));
      }
    });
    child.stdin?.end();
  });
}

async function linkDir(args: Args): Promise<CommandOutput> {
  const link = text(args, "link");
  const target = text(args, "target");
  try {
    await fs.symlink(target, link, "dir");
    return output("", "", 0);
  } catch (error) {
    return output("", `link_dir failed: ${(error as Error).message}`, -1);
  }
}

async function unlinkDir(args: Args): Promise<CommandOutput> {
  const link = text(args, "link");
  try {
    const stat = await fs.lstat(link);
    if (!stat.isSymbolicLink()) return output("", `unlink_dir refused: not a link: ${link}`, -1);
    await fs.unlink(link);
    return output("", "", 0);
  } catch (error) {
    if ((error as NodeJS.ErrnoException).code === "ENOENT") return output("", "", 0);
    return output("", `unlink_dir failed: ${(error as Error).message}`, -1);
  }
}

const handlers: Record<string, Handler> = {
  run_git: runGit,
  link_dir: linkDir,
  unlink_dir: unlinkDir,
};

const g = globalThis as unknown as { window?: Record<string, unknown> };

export function installNodeHost(): NodeHost {
  const root = mkdtempSync(join(tmpdir(), "korvel-host-"));
  const home = join(root, "home");
  execFileSync("mkdir", ["-p", home]);
  const saved = { HOME: process.env.HOME, GIT_CONFIG_NOSYSTEM: process.env.GIT_CONFIG_NOSYSTEM };
  // The user's own git configuration must not change what the tests see.
  process.env.HOME = home;
  process.env.GIT_CONFIG_NOSYSTEM = "1";
  const calls: NodeHost["calls"] = [];
  const fsHost = new NodeFsHost();
  let counter = 0;
  let answerInstead: Parameters<NodeHost["override"]>[0] = () => undefined;
  g.window = {
    __KORVEL_IPC__: {
      invoke: async (cmd: string, args: Args = {}) => {
        calls.push({ cmd, args });
        const instead = answerInstead(cmd, args);
        if (instead !== undefined) return instead;
        if (cmd.startsWith("plugin:fs|")) return fsHost.invoke(cmd, args);
        const handler = handlers[cmd];
        if (!handler) throw `Command ${cmd} not found`;
        return handler(args);
      },
      listen: async () => () => {},
    },
  };
  return {
    calls,
    home,
    override(answer) {
      answerInstead = answer;
    },
    tempDir(prefix = "t") {
      const dir = join(root, `${prefix}-${++counter}`);
      execFileSync("mkdir", ["-p", dir]);
      return dir;
    },
    uninstall() {
      delete g.window;
      for (const [key, value] of Object.entries(saved)) {
        if (value === undefined) delete process.env[key];
        else process.env[key] = value;
      }
      rmSync(root, { recursive: true, force: true });
    },
  };
}

/**
 * Test options for cases that run many real git commands one after another: a loaded machine
 * may take many times as long as a quiet one.
 */
export const GIT_HEAVY = { timeout: 120_000 };

/**
 * The deadline of a set-up step that takes well under `ms` on a quiet machine: `ms` stretched by
 * the load per processor at the moment the step starts, and by KORVEL_SETUP_FACTOR when that is
 * set, as the end-to-end harness stretches its set-up deadlines. It bounds a wait on work that
 * ends by itself (real git in a fresh repository) and never times a figure.
 */
export function setUpMs(ms: number): number {
  const factor = Number(process.env.KORVEL_SETUP_FACTOR);
  const perProcessor = (loadavg()[0] ?? 0) / availableParallelism();
  return Math.round(ms * (factor > 0 ? factor : 1) * Math.max(1, perProcessor));
}

/**
 * A set-up hook for `beforeEach(...setUpHook(what, fn, ms))`: the runner's own fixed deadline
 * (taken when the file is collected) is off, and the hook is bounded instead by `setUpMs(ms)`
 * taken when it starts, so a crowded machine makes the fixture slower, not failed.
 */
export function setUpHook<C>(
  what: string,
  fn: (context: C) => Promise<void>,
  ms: number,
): [(context: C) => Promise<void>, number] {
  const hook = async (context: C) => {
    const limit = setUpMs(ms);
    let timer: ReturnType<typeof setTimeout> | undefined;
    const expired = new Promise<never>((_, reject) => {
      timer = setTimeout(() => {
        const load = loadavg()
          .map((n) => n.toFixed(1))
          .join(" ");
        reject(new Error(`set-up: waited ${(limit / 1000).toFixed(0)} s for ${what}, in vain (load average ${load})`));
      }, limit);
    });
    try {
      await Promise.race([fn(context), expired]);
    } finally {
      clearTimeout(timer);
    }
  };
  return [hook, 0];
}

/** Runs the real git for a test fixture; fails the test when git fails. */
export function git(cwd: string, ...args: string[]): string {
  return execFileSync("git", args, {
    cwd,
    encoding: "utf8",
    env: { ...process.env, LC_ALL: "C", GIT_TERMINAL_PROMPT: "0" },
    stdio: ["ignore", "pipe", "pipe"],
  });
}

/** A repository with one commit of `files` on branch "main", ready for commits. */
export async function makeRepo(
  dir: string,
  files: Record<string, string> = { "README.md": "hello\n" },
): Promise<string> {
  git(dir, "init", "-q", "-b", "main");
  git(dir, "config", "user.name", "Test");
  git(dir, "config", "user.email", "test@example.invalid");
  await writeFiles(dir, files);
  git(dir, "add", "-A");
  git(dir, "commit", "-q", "-m", "initial");
  return dir;
}

export async function writeFiles(dir: string, files: Record<string, string>): Promise<void> {
  for (const [name, content] of Object.entries(files)) {
    const path = join(dir, name);
    await fs.mkdir(join(path, ".."), { recursive: true });
    await fs.writeFile(path, content);
  }
}
