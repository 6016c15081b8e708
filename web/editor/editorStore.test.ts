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

const { useEditorStore } = await import("./editorStore");

let root: string;
const file = (name: string) => nodePath.join(root, name);
const tab = (path: string) => useEditorStore.getState().tabs.find((candidate) => candidate.path === path);
const store = () => useEditorStore.getState();

beforeEach(() => {
  root = fs.mkdtempSync(nodePath.join(os.tmpdir(), "korvel-editor-"));
  host.current = new NodeFsHost();
  useEditorStore.setState({ tabs: [], activePath: null, openTick: 0, workingFolder: null });
  vi.spyOn(console, "error").mockImplementation(() => {});
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
  fs.rmSync(root, { recursive: true, force: true });
});

describe("opening and saving", () => {
  it("opens a missing file as a read-error tab whose explanation never reaches the disk", async () => {
    await store().openFile(file("gone.ts"));
    expect(tab(file("gone.ts"))?.content).toMatch(/^\/\/ Could not open this file:\n\/\/ .+/);
    expect(tab(file("gone.ts"))?.readError).toBe(true);
    store().updateContent(file("gone.ts"), "typed");
    await store().saveTab(file("gone.ts"));
    expect(tab(file("gone.ts"))?.saveError).toBe("This file never loaded; reopen it before saving.");
    expect(fs.existsSync(file("gone.ts"))).toBe(false);
  });

  it("writes the typed text, and a failed save keeps the text dirty with the message until a retry", async () => {
    fs.writeFileSync(file("a.ts"), "one");
    await store().openFile(file("a.ts"));
    store().updateContent(file("a.ts"), "two");
    expect(store().isDirty(file("a.ts"))).toBe(true);
    await store().saveTab(file("a.ts"));
    expect(fs.readFileSync(file("a.ts"), "utf8")).toBe("two");
    expect(store().isDirty(file("a.ts"))).toBe(false);

    fs.rmSync(file("a.ts"));
    fs.mkdirSync(file("a.ts")); // a folder in the file's place makes the write fail
    store().updateContent(file("a.ts"), "three");
    await store().saveTab(file("a.ts"));
    expect(tab(file("a.ts"))?.saveError).toBeTruthy();
    expect(store().isDirty(file("a.ts"))).toBe(true);
    fs.rmdirSync(file("a.ts"));
    await store().saveTab(file("a.ts"));
    expect(tab(file("a.ts"))?.saveError).toBeUndefined();
    expect(fs.readFileSync(file("a.ts"), "utf8")).toBe("three");
  });

  it("opens a file once when it is asked for twice at the same time", async () => {
    fs.writeFileSync(file("a.ts"), "x");
    await Promise.all([store().openFile(file("a.ts")), store().openFile(file("a.ts"))]);
    expect(store().tabs).toHaveLength(1);
    expect(store().openTick).toBe(2);
  });

  it("writes the same text again for a second save asked for during the first", async () => {
    fs.writeFileSync(file("a.ts"), "old");
    await store().openFile(file("a.ts"));
    store().updateContent(file("a.ts"), "new");
    await Promise.all([store().saveTab(file("a.ts")), store().saveTab(file("a.ts"))]);
    expect(fs.readFileSync(file("a.ts"), "utf8")).toBe("new");
    expect(store().isDirty(file("a.ts"))).toBe(false);
  });
});

describe("closeTab", () => {
  it.each([
    ["the active middle tab activates its right-hand neighbour", "b", "b", "c"],
    ["the active last tab activates the new last one", "c", "c", "b"],
    ["a tab that is not active keeps the active one", "a", "c", "c"],
  ])("closing %s", async (_what, closing, active, expected) => {
    for (const name of ["a", "b", "c"]) {
      fs.writeFileSync(file(name), name);
      await store().openFile(file(name));
    }
    store().setActive(file(active));
    store().closeTab(file(closing));
    expect(store().activePath).toBe(file(expected));
    expect(store().tabs.map((t) => t.name)).toEqual(["a", "b", "c"].filter((name) => name !== closing));
  });

  it("leaves no active tab once the last one closes", async () => {
    fs.writeFileSync(file("a"), "a");
    await store().openFile(file("a"));
    store().closeTab(file("a"));
    expect(store().activePath).toBeNull();
  });
});

describe("files that are not UTF-8 text", () => {
  const NOT_TEXT = / is not UTF-8 text; it was opened read-only and nothing will be written$/;
  // Bytes a lossy read would turn into replacement characters, and bytes it would keep as
  // they are but that no text editor should write back (a NUL).
  it.each<[string, number[]]>([
    ["latin1.txt", [0x63, 0x61, 0x66, 0xe9, 0x0a]],
    ["random.bin", [0x7f, 0x45, 0x4c, 0x46, 0x02, 0x01, 0x00, 0x00, 0xff, 0xfe, 0x80, 0x0a]],
    ["nul.txt", [0x61, 0x00, 0x62]],
    ["overlong.txt", [0x41, 0xc0, 0xaf, 0x42]],
    ["surrogate.txt", [0xed, 0xa0, 0x80]],
    ["cut.txt", [0x61, 0xe2, 0x82]],
  ])("opens %s read-only with the reason, and no save touches its bytes", async (name, bytes) => {
    const path = file(name);
    fs.writeFileSync(path, Buffer.from(bytes));
    await store().openFile(path);
    const opened = tab(path)!;
    expect(opened.readError).toBe(true);
    expect(opened.readOnlyReason).toMatch(NOT_TEXT);
    expect(opened.readOnlyReason?.startsWith(`${name} is not UTF-8 text`)).toBe(true);
    expect(opened.content).toContain(opened.readOnlyReason);

    store().updateContent(path, opened.content + " edited");
    await store().saveTab(path);
    expect(tab(path)?.saveError).toBe(opened.readOnlyReason);
    expect([...fs.readFileSync(path)]).toEqual(bytes);
  });

  it("turns a clean tab read-only when its file stops being UTF-8 text on disk", async () => {
    fs.writeFileSync(file("a.txt"), "café\n");
    await store().openFile(file("a.txt"));
    fs.writeFileSync(file("a.txt"), Buffer.from([0x63, 0x61, 0x66, 0xe9, 0x0a]));
    await store().reloadFromDisk(file("a.txt"));
    expect(tab(file("a.txt"))).toMatchObject({ readError: true, readOnlyReason: expect.stringMatching(NOT_TEXT) });
    await store().saveTab(file("a.txt"));
    expect([...fs.readFileSync(file("a.txt"))]).toEqual([0x63, 0x61, 0x66, 0xe9, 0x0a]);

    fs.writeFileSync(file("a.txt"), "text again\n");
    await store().reloadFromDisk(file("a.txt"));
    expect(tab(file("a.txt"))).toMatchObject({ content: "text again\n", readError: false });
    expect(tab(file("a.txt"))).not.toHaveProperty("readOnlyReason");
  });

  it.each<[string, string]>([
    ["CRLF line ends", "one\r\ntwo\r\n"],
    ["a byte-order mark", "\ufeffbom\n"],
    ["non-ASCII letters", "café ✓ 日本\n"],
    ["a replacement character of its own", "bad \ufffd kept\n"],
    ["an empty file", ""],
  ])("keeps a UTF-8 file with %s byte for byte through open, save and reload", async (_what, text) => {
    vi.useFakeTimers({ toFake: ["setTimeout"] });
    const path = file("u.txt");
    fs.writeFileSync(path, text, "utf8");
    const original = fs.readFileSync(path);
    await store().openFile(path);
    expect(tab(path)).toMatchObject({ content: text, readError: false });
    store().updateContent(path, text + "x\r\n");
    await store().saveTab(path);
    expect(fs.readFileSync(path)).toEqual(Buffer.concat([original, Buffer.from("x\r\n")]));
    expect(store().isDirty(path)).toBe(false);

    vi.advanceTimersByTime(500);
    fs.writeFileSync(path, original);
    await store().reloadFromDisk(path);
    expect(tab(path)).toMatchObject({ content: text, savedContent: text, readError: false });
  });
});

describe("reloadFromDisk", () => {
  it("reads a clean tab again, never a dirty one", async () => {
    fs.writeFileSync(file("a.ts"), "one");
    await store().openFile(file("a.ts"));
    fs.writeFileSync(file("a.ts"), "changed outside");
    await store().reloadFromDisk(file("a.ts"));
    expect(tab(file("a.ts"))).toMatchObject({ content: "changed outside", savedContent: "changed outside" });

    store().updateContent(file("a.ts"), "mine");
    fs.writeFileSync(file("a.ts"), "theirs");
    await store().reloadFromDisk(file("a.ts"));
    expect(tab(file("a.ts"))).toMatchObject({ content: "mine", savedContent: "changed outside" });
  });

  it("clears the read error of a file that has appeared, and changes nothing when the read fails", async () => {
    await store().openFile(file("late.ts"));
    const before = tab(file("late.ts"));
    await store().reloadFromDisk(file("late.ts"));
    expect(tab(file("late.ts"))).toBe(before);
    fs.writeFileSync(file("late.ts"), "here now");
    await store().reloadFromDisk(file("late.ts"));
    expect(tab(file("late.ts"))).toMatchObject({ content: "here now", readError: false });
  });

  it("ignores notices within 500 ms of the end of a save: they are the echo of our own write", async () => {
    vi.useFakeTimers({ toFake: ["setTimeout"] });
    fs.writeFileSync(file("a.ts"), "one");
    await store().openFile(file("a.ts"));
    store().updateContent(file("a.ts"), "saved");
    await store().saveTab(file("a.ts"));
    fs.writeFileSync(file("a.ts"), "outside");
    vi.advanceTimersByTime(499);
    await store().reloadFromDisk(file("a.ts"));
    expect(tab(file("a.ts"))?.content).toBe("saved");
    vi.advanceTimersByTime(1);
    await store().reloadFromDisk(file("a.ts"));
    expect(tab(file("a.ts"))?.content).toBe("outside");
  });

  it("keeps text typed while the file was being read", async () => {
    fs.writeFileSync(file("a.ts"), "one");
    await store().openFile(file("a.ts"));
    fs.writeFileSync(file("a.ts"), "outside");
    const reload = store().reloadFromDisk(file("a.ts"));
    store().updateContent(file("a.ts"), "typed meanwhile");
    await reload;
    expect(tab(file("a.ts"))?.content).toBe("typed meanwhile");
  });
});
