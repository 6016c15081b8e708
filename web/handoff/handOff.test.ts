import { mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { saveUnderKorvel } from "../agents/saveUnderKorvel";
import type { Pane } from "../records/workspace";
import { installNodeHost, type NodeHost } from "../testing/nodeHost";
import type { CliLaunch } from "../workspace/launching";
import { HANDOFF_DELAY_MS, handOff, type HandOffSteps } from "./handOff";

const NOW_MS = 1_700_000_000_500;
const TOOL = { command: "codex", label: "Codex" };

let host: NodeHost;
let done: string[];
let launches: CliLaunch[];
let activeTab: string;

function steps(): HandOffSteps {
  return {
    activeTabId: () => activeTab,
    save: (name, content, folder) => saveUnderKorvel(name, content, folder),
    copy: (text) => done.push(`copy ${text}`),
    type: (paneId, text) => done.push(`type ${paneId} ${JSON.stringify(text)}`),
    wait: async (ms) => void done.push(`wait ${ms}`),
    launch: (launch) => {
      done.push("launch");
      launches.push(launch);
    },
    now: () => NOW_MS,
  };
}

beforeEach(() => {
  host = installNodeHost();
  host.override((cmd, args) =>
    cmd === "plugin:path|resolve_directory" && args.directory === 21 ? Promise.resolve(host.home) : undefined,
  );
  done = [];
  launches = [];
  activeTab = "t1";
});

afterEach(() => {
  host.uninstall();
});

const run = (pane: Pane) => handOff(steps(), { tabId: "t1", pane, brief: "# Handoff brief", tool: TOOL });

describe("handOff", () => {
  it("saves the brief, copies it, stops the agent, waits, then replaces the pane with the tool", async () => {
    const folder = join(host.tempDir("work"), "My App");
    mkdirSync(folder);
    const worktree = { repoPath: "/repo", branch: "korvel/x", path: folder };
    const pane: Pane = { id: "p1", cwd: folder, worktree, agentConfig: { name: "Claude Code", cliCommand: "claude" } };
    expect(await run(pane)).toBeNull();
    const path = join(folder, ".korvel", "handoff-1700000000-my-app.md");
    expect(readFileSync(path, "utf8")).toBe("# Handoff brief");
    expect(readFileSync(join(folder, ".korvel", ".gitignore"), "utf8")).toBe("*\n");
    expect(done).toEqual(["copy # Handoff brief", 'type p1 "\\u001b"', `wait ${HANDOFF_DELAY_MS}`, "launch"]);
    expect(launches).toEqual([
      {
        cliCommand: "codex",
        label: "Codex",
        oneShot: false,
        initialPrompt: `Read the handoff brief at ${path} and continue that work.`,
        cwd: folder,
        worktree,
        replacePaneId: "p1",
      },
    ]);
  });

  it("saves a pane without a folder in the home folder's scratch folder", async () => {
    expect(await run({ id: "p1" })).toBeNull();
    const path = join(host.home, ".korvel", "handoff-1700000000.md");
    expect(readFileSync(path, "utf8")).toBe("# Handoff brief");
    expect(launches[0]).toEqual({
      cliCommand: "codex",
      label: "Codex",
      oneShot: false,
      initialPrompt: `Read the handoff brief at ${path} and continue that work.`,
      replacePaneId: "p1",
    });
  });

  it("falls back to the home folder when the pane's folder cannot take a scratch folder", async () => {
    // A file in the scratch folder's place: the folder cannot be made, whoever runs the test.
    const folder = host.tempDir("blocked");
    writeFileSync(join(folder, ".korvel"), "");
    expect(await run({ id: "p1", cwd: folder })).toBeNull();
    expect(launches[0]?.initialPrompt).toBe(
      `Read the handoff brief at ${join(host.home, ".korvel", "handoff-1700000000-blocked-1.md")} and continue that work.`,
    );
  });

  it("keeps the pane when the path cannot be typed safely, with the brief saved", async () => {
    const folder = join(host.tempDir("work"), "me@host");
    mkdirSync(folder);
    const path = join(folder, ".korvel", "handoff-1700000000-me-host.md");
    expect(await run({ id: "p1", cwd: folder })).toBe(
      `The brief was saved to ${path}, but the prompt could not be built safely. Open it in an agent yourself.`,
    );
    expect(readFileSync(path, "utf8")).toBe("# Handoff brief");
    expect(done).toEqual([]);
  });

  it("changes nothing when the brief cannot be saved anywhere", async () => {
    host.override((cmd) => (cmd.startsWith("plugin:") ? Promise.reject("disk full") : undefined));
    expect(await run({ id: "p1", cwd: host.tempDir("work") })).toBe(
      "The brief could not be saved (disk full). Nothing was changed - copy the brief and paste it into an agent yourself.",
    );
    expect(done).toEqual([]);
  });

  it("changes nothing when the pane's tab is no longer in front", async () => {
    activeTab = "t2";
    expect(await run({ id: "p1", cwd: host.tempDir("work") })).toBe(
      "This workspace is no longer in front. Nothing was changed - reopen the handoff from the pane you want to replace.",
    );
    expect(host.calls.filter((call) => call.cmd.startsWith("plugin:fs"))).toEqual([]);
    expect(done).toEqual([]);
  });
});
