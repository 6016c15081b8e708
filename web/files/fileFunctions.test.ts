import * as fs from "node:fs";
import * as os from "node:os";
import * as nodePath from "node:path";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { NodeFsHost } from "./testing/nodeFsHost";
import { baseName, extName, fileUri, joinPath, languageForPath, parentFolder, relativeTo } from "./paths";

const host = vi.hoisted(() => ({ current: null as null | { invoke(cmd: string, args: unknown): Promise<unknown> } }));
vi.mock("../bridge", () => ({
  invoke: (cmd: string, args?: unknown) => host.current!.invoke(cmd, args),
}));

const files = await import("./fileFunctions");
const { readDir, readTextFile, writeTextFile, writeBinaryFile, removeFile, pathExists, walkFiles, ALWAYS_HIDDEN } =
  files;

describe("path functions", () => {
  it.each([
    ["/a/b/c.txt", "/a/b"],
    ["/a/b/", "/a"],
    ["C:\\x\\y.txt", "C:\\x"],
    ["/top", "/top"],
    ["name", "name"],
    ["/a\\b", "/a"],
  ])("parentFolder(%j) = %j", (path, expected) => {
    expect(parentFolder(path)).toBe(expected);
  });

  it.each([
    ["/w/src/a.ts", "/w", "src/a.ts"],
    ["/w/src/a.ts", "/w/", "src/a.ts"],
    ["C:\\w\\a.ts", "C:\\w", "a.ts"],
    ["/elsewhere/a.ts", "/w", "/elsewhere/a.ts"],
  ])("relativeTo(%j, %j) = %j", (path, folder, expected) => {
    expect(relativeTo(path, folder)).toBe(expected);
  });

  it.each([
    ["/home/me/a b.txt", "file:///home/me/a%20b.txt"],
    ["C:\\Users\\me\\x.ts", "file:///C:/Users/me/x.ts"],
    ["/w/what?#.md", "file:///w/what%3F%23.md"],
    ["/w/é.md", "file:///w/%C3%A9.md"],
  ])("fileUri(%j) = %j", (path, expected) => {
    expect(fileUri(path)).toBe(expected);
  });

  it.each([
    ["C:\\a\\", "b", "C:\\a\\b"],
    ["/a/b/", "c", "/a/b/c"],
    ["C:\\a/b", "c", "C:\\a/b/c"],
    ["", "name", "name"],
    ["/", "x", "/x"],
    ["rel", "x", "rel/x"],
  ])("joinPath(%j, %j) = %j", (base, name, expected) => {
    expect(joinPath(base, name)).toBe(expected);
  });

  it.each([
    ["/a/b/c.txt", "c.txt"],
    ["/a/b//", "b"],
    ["C:\\x\\y\\", "y"],
    ["name", "name"],
    ["/", "/"],
    ["", ""],
  ])("baseName(%j) = %j", (path, expected) => {
    expect(baseName(path)).toBe(expected);
  });

  it.each([
    [".env", "env"],
    ["Makefile", ""],
    ["/a.b/c", ""],
    ["x.TAR.GZ", "gz"],
    ["trailing.", ""],
  ])("extName(%j) = %j", (path, expected) => {
    expect(extName(path)).toBe(expected);
  });

  it.each([
    ["Dockerfile", "dockerfile"],
    ["/p/DOCKERFILE", "dockerfile"],
    ["x.TS", "typescript"],
    ["a.tsx", "typescript"],
    ["a.cjs", "javascript"],
    ["C:\\p\\main.rs", "rust"],
    ["Cargo.toml", "ini"],
    ["README.markdown", "markdown"],
    ["build.dockerfile", "dockerfile"],
    ["x.ps1", "powershell"],
    ["notes.txt", "plaintext"],
    ["Makefile", "plaintext"],
  ])("languageForPath(%j) = %j", (path, expected) => {
    expect(languageForPath(path)).toBe(expected);
  });

  it("hides exactly the seven build and tool folders", () => {
    expect([...ALWAYS_HIDDEN].sort()).toEqual([".cache", ".git", ".next", ".turbo", "dist", "node_modules", "target"]);
  });
});

describe("file operations over the fs plugin", () => {
  let root: string;
  let fake: NodeFsHost;

  beforeEach(() => {
    root = fs.mkdtempSync(nodePath.join(os.tmpdir(), "korvel-files-"));
    fake = new NodeFsHost();
    host.current = fake;
  });
  afterEach(() => fs.rmSync(root, { recursive: true, force: true }));

  const at = (rel: string) => nodePath.join(root, rel);
  const touch = (rel: string, text = "") => {
    fs.mkdirSync(nodePath.dirname(at(rel)), { recursive: true });
    fs.writeFileSync(at(rel), text);
  };

  it("round-trips text and bytes", async () => {
    await writeTextFile(at("a.txt"), "héllo");
    expect(await readTextFile(at("a.txt"))).toBe("héllo");
    await writeBinaryFile(at("b.bin"), new Uint8Array([0, 10, 255]));
    expect([...fs.readFileSync(at("b.bin"))]).toEqual([0, 10, 255]);
  });

  it("passes the plugin's errors through and swallows them where promised", async () => {
    await expect(readTextFile(at("missing.txt"))).rejects.toMatch(/missing\.txt/);
    await expect(readDir(at("missing"))).rejects.toBeTypeOf("string");
    await expect(removeFile(at("missing.txt"))).resolves.toBeUndefined();
    expect(await pathExists(at("missing.txt"))).toBe(false);
    touch("here.txt");
    expect(await pathExists(at("here.txt"))).toBe(true);
    await removeFile(at("here.txt"));
    expect(fs.existsSync(at("here.txt"))).toBe(false);
  });

  it("lists folders first, each group in collation order, links as folders", async () => {
    touch("b.txt");
    touch("A.txt");
    fs.mkdirSync(at("zdir"));
    fs.mkdirSync(at("Adir"));
    fs.symlinkSync(at("zdir"), at("link"));
    const entries = await readDir(root);
    expect(entries.map((e) => [e.name, e.isDir])).toEqual([
      ["Adir", true],
      ["link", true],
      ["zdir", true],
      ["A.txt", false],
      ["b.txt", false],
    ]);
    expect(entries[0]!.path).toBe(joinPath(root, "Adir"));
  });

  it("walkFiles stops at maxFiles in name order", async () => {
    for (let i = 1; i <= 10; i++) touch(`file${String(i).padStart(2, "0")}.txt`);
    const found = await walkFiles(root, { maxFiles: 3 });
    expect(found.map((p) => nodePath.basename(p))).toEqual(["file01.txt", "file02.txt", "file03.txt"]);
  });

  it("walkFiles reads no further folder once it holds maxFiles paths", async () => {
    for (const d of ["a", "b", "c"]) touch(`${d}/f.txt`);
    expect(await walkFiles(root, { maxFiles: 1 })).toEqual([at("a/f.txt")]);
    expect(fake.calls.filter((c) => c.cmd === "read_dir").map((c) => c.path)).toEqual([root, at("a")]);
  });

  it("walkFiles honours maxDepth, hidden names, skipped folders and unreadable folders", async () => {
    touch("top.txt");
    touch("d1/one.txt");
    touch("d1/d2/two.txt");
    touch("d1/d2/d3/three.txt");
    touch("node_modules/pkg/index.js");
    touch("dist"); // a file with a hidden name is hidden too
    touch(".venv/lib/x.py");
    touch(".idea"); // a file named like a skipped folder is still listed
    fs.symlinkSync(at("nowhere"), at("broken")); // counts as a folder, cannot be read
    const rel = (paths: string[]) => paths.map((p) => nodePath.relative(root, p));
    expect(rel(await walkFiles(root, { maxDepth: 1 }))).toEqual(["d1/one.txt", ".idea", "top.txt"]);
    expect(rel(await walkFiles(root))).toEqual([
      "d1/d2/d3/three.txt",
      "d1/d2/two.txt",
      "d1/one.txt",
      ".idea",
      "top.txt",
    ]);
  });
});
