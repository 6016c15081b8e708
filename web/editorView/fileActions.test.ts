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

const { deleteTarget, submitBox } = await import("./fileActions");

let root: string;
const at = (name: string) => nodePath.join(root, name);
beforeEach(() => {
  root = fs.mkdtempSync(nodePath.join(os.tmpdir(), "korvel-menu-"));
  host.current = new NodeFsHost();
});
afterEach(() => fs.rmSync(root, { recursive: true, force: true }));

describe("the file menu's actions", () => {
  it("makes a new file in a folder target, or beside a file target, and refuses a name that is taken", async () => {
    fs.mkdirSync(at("src"));
    fs.writeFileSync(at("src/a.ts"), "a");
    expect(await submitBox("new-file", { path: at("src"), isDir: true }, "b.ts")).toBeNull();
    expect(fs.readFileSync(at("src/b.ts"), "utf8")).toBe("");
    expect(await submitBox("new-file", { path: at("src/a.ts"), isDir: false }, "c.ts")).toBeNull();
    expect(fs.existsSync(at("src/c.ts"))).toBe(true);
    expect(await submitBox("new-file", { path: at("src"), isDir: true }, "a.ts")).toBe("a.ts already exists");
    expect(fs.readFileSync(at("src/a.ts"), "utf8")).toBe("a");
  });

  it("makes a new folder with its parents", async () => {
    expect(await submitBox("new-folder", { path: root, isDir: true }, "x/y")).toBeNull();
    expect(fs.statSync(at("x/y")).isDirectory()).toBe(true);
  });

  it.each([
    ["onto a free name", ["a.txt"], "b.txt", null, ["b.txt"]],
    ["changing only the letter case", ["a.txt"], "A.txt", null, ["A.txt"]],
    ["onto another file", ["a.txt", "b.txt"], "b.txt", "b.txt already exists", ["a.txt", "b.txt"]],
    [
      "onto another file differing only in case",
      ["A.txt", "a.txt"],
      "A.txt",
      "A.txt already exists",
      ["A.txt", "a.txt"],
    ],
  ])("renames %s", async (_what, present, name, refusal, after) => {
    for (const file of present) fs.writeFileSync(at(file), file);
    expect(await submitBox("rename", { path: at("a.txt"), isDir: false }, name)).toBe(refusal);
    expect(fs.readdirSync(root).sort()).toEqual([...after].sort());
  });

  it("deletes a folder with everything in it, and a link inside it as a link", async () => {
    fs.mkdirSync(at("outside"));
    fs.writeFileSync(at("outside/keep.txt"), "kept");
    fs.mkdirSync(at("doomed"));
    fs.writeFileSync(at("doomed/own.txt"), "x");
    fs.symlinkSync(at("outside"), at("doomed/link"));
    await deleteTarget({ path: at("doomed"), isDir: true });
    expect(fs.existsSync(at("doomed"))).toBe(false);
    expect(fs.readFileSync(at("outside/keep.txt"), "utf8")).toBe("kept");
  });
});
