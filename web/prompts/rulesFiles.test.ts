import * as fs from "node:fs";
import * as os from "node:os";
import * as nodePath from "node:path";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { NodeFsHost } from "../files/testing/nodeFsHost";

const host = vi.hoisted(() => ({ current: null as null | { invoke(cmd: string, args: unknown): Promise<unknown> } }));
vi.mock("../bridge", async (original) => ({
  ...(await original<typeof import("../bridge")>()),
  invoke: (cmd: string, args?: unknown) => host.current!.invoke(cmd, args),
}));

const { RULES_TEMPLATE, createRulesFile, findRulesFiles } = await import("./rulesFiles");

let root: string;
beforeEach(() => {
  root = fs.mkdtempSync(nodePath.join(os.tmpdir(), "korvel-rules-"));
  host.current = new NodeFsHost();
});
afterEach(() => fs.rmSync(root, { recursive: true, force: true }));

describe("project rules files", () => {
  it("finds the files that exist, in the order agents look for them", async () => {
    expect(await findRulesFiles(root)).toEqual([]);
    fs.mkdirSync(nodePath.join(root, ".github"));
    fs.writeFileSync(nodePath.join(root, ".github/copilot-instructions.md"), "");
    fs.writeFileSync(nodePath.join(root, "AGENTS.md"), "");
    expect(await findRulesFiles(root)).toEqual([
      { name: "AGENTS.md", path: nodePath.join(root, "AGENTS.md") },
      { name: ".github/copilot-instructions.md", path: nodePath.join(root, ".github/copilot-instructions.md") },
    ]);
  });

  it("the template, line by line", () => {
    expect(RULES_TEMPLATE.endsWith("\n")).toBe(true);
    expect(RULES_TEMPLATE.slice(0, -1).split("\n")).toEqual([
      "# Project rules for AI agents",
      "",
      "Agents working in this repo read this file automatically. Keep it short —",
      "every line here is context on every run.",
      "",
      "## What this project is",
      "",
      "<one paragraph>",
      "",
      "## Commands",
      "",
      "- Build:",
      "- Test:",
      "",
      "## Conventions",
      "",
      "-",
      "",
      "## Don't",
      "",
      "-",
    ]);
  });

  it("creates the file from the template, and keeps one that appeared meanwhile", async () => {
    const path = await createRulesFile(root, "CLAUDE.md");
    expect(path).toBe(nodePath.join(root, "CLAUDE.md"));
    expect(fs.readFileSync(path, "utf8")).toBe(RULES_TEMPLATE);

    fs.writeFileSync(nodePath.join(root, "AGENTS.md"), "the team's own rules");
    expect(await createRulesFile(root, "AGENTS.md")).toBe(nodePath.join(root, "AGENTS.md"));
    expect(fs.readFileSync(nodePath.join(root, "AGENTS.md"), "utf8")).toBe("the team's own rules");
  });

  it("fails with the file system's error when nothing could be written", async () => {
    await expect(createRulesFile(nodePath.join(root, "missing"), "CLAUDE.md")).rejects.toMatch(/CLAUDE\.md/);
  });
});
