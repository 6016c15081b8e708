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

const { createNote, loadMemoryNotes, memoryFolder } = await import("./memoryFiles");

let root: string;
beforeEach(() => {
  root = fs.mkdtempSync(nodePath.join(os.tmpdir(), "korvel-memory-"));
  host.current = new NodeFsHost();
});
afterEach(() => fs.rmSync(root, { recursive: true, force: true }));

const memory = () => memoryFolder(root);
const write = (name: string, text: string) => fs.writeFileSync(nodePath.join(memory(), name), text);

describe("reading the memory folder", () => {
  it("is empty when the folder does not exist", async () => {
    expect(await loadMemoryNotes(root)).toEqual([]);
  });

  it("reads only its direct .md files, by name, and leaves out what cannot be read", async () => {
    fs.mkdirSync(nodePath.join(memory(), "sub.md"), { recursive: true });
    write("sub.md/inner.md", "inner");
    write("b.md", "---\ntitle: Bee\n---\n[[a]]");
    write("a.md", "plain");
    write("notes.MD", "upper case");
    write("readme.txt", "text");
    fs.symlinkSync(nodePath.join(root, "missing"), nodePath.join(memory(), "broken.md"));
    fs.mkdirSync(nodePath.join(root, "folder"));
    fs.symlinkSync(nodePath.join(root, "folder"), nodePath.join(memory(), "folder-link.md"));
    fs.writeFileSync(nodePath.join(root, "shared.md"), "---\ntitle: Shared\n---\n");
    fs.symlinkSync(nodePath.join(root, "shared.md"), nodePath.join(memory(), "linked.md"));
    const notes = await loadMemoryNotes(root);
    // The listing puts links with the folders, first.
    expect(notes.map((note) => [note.id, note.title, note.links])).toEqual([
      ["linked", "Shared", []],
      ["a", "a", []],
      ["b", "Bee", ["a"]],
    ]);
    expect(notes[1]!.path).toBe(nodePath.join(memory(), "a.md"));
  });
});

describe("creating a note", () => {
  it("makes the folder, writes the six front-matter lines and takes a free id", async () => {
    const first = await createNote(root, "Design: Phase 2 / API", "See [[Plan]]", ["x", "y"]);
    const date = new Date().toISOString().slice(0, 10);
    expect(first).toMatchObject({
      id: "design-phase-2-api",
      title: "Design: Phase 2 / API",
      tags: ["x", "y"],
      links: ["Plan"],
    });
    expect(fs.readFileSync(first.path, "utf8")).toBe(
      `---\ntitle: Design: Phase 2 / API\ntags: [x, y]\ndate: ${date}\nid: design-phase-2-api\n---\nSee [[Plan]]`,
    );
    const second = await createNote(root, "Design: Phase 2 / API", "");
    const third = await createNote(root, "design phase 2 api", "");
    expect([second.id, third.id]).toEqual(["design-phase-2-api-2", "design-phase-2-api-3"]);
    expect((await loadMemoryNotes(root)).map((note) => note.id)).toEqual([
      "design-phase-2-api-2",
      "design-phase-2-api-3",
      "design-phase-2-api",
    ]);
  });

  it("fails with the file system's error and writes nothing when the folder cannot be made", async () => {
    fs.writeFileSync(nodePath.join(root, ".korvelmemory"), "a file where the folder should be");
    await expect(createNote(root, "T", "")).rejects.toMatch(/korvelmemory/);
    expect(fs.readFileSync(nodePath.join(root, ".korvelmemory"), "utf8")).toBe("a file where the folder should be");
  });
});
