import * as fs from "node:fs";
import * as os from "node:os";
import * as nodePath from "node:path";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { NodeFsHost } from "../files/testing/nodeFsHost";

const host = vi.hoisted(() => ({
  home: "",
  fs: null as null | { invoke(cmd: string, args: unknown): Promise<unknown> },
}));
vi.mock("../bridge", () => ({
  invoke: (cmd: string, args?: Record<string, unknown>) =>
    cmd === "plugin:path|resolve_directory" && args?.directory === 21
      ? Promise.resolve(host.home)
      : host.fs!.invoke(cmd, args),
}));

const { checkFolderUnderKorvel, makeFolderUnderKorvel, saveUnderKorvel } = await import("./saveUnderKorvel");
const { ScratchFolderRefused, ScratchNameTaken } = await import("./scratchFolder");

let root: string;
let work: string;
beforeEach(() => {
  root = fs.mkdtempSync(nodePath.join(os.tmpdir(), "korvel-scratch-"));
  host.home = nodePath.join(root, "home");
  work = nodePath.join(root, "project");
  fs.mkdirSync(host.home);
  fs.mkdirSync(work);
  host.fs = new NodeFsHost();
});
afterEach(() => fs.rmSync(root, { recursive: true, force: true }));

const read = (path: string) => fs.readFileSync(path, "utf8");

describe("saveUnderKorvel", () => {
  it("writes into the working folder's scratch folder with a .gitignore of *", async () => {
    const saved = await saveUnderKorvel("handoff-1700000000-fix.md", "# brief", work);
    expect(saved).toEqual({ path: nodePath.join(work, ".korvel", "handoff-1700000000-fix.md"), usedFallback: false });
    expect(read(saved.path)).toBe("# brief");
    expect(read(nodePath.join(work, ".korvel", ".gitignore"))).toBe("*\n");
  });

  it("without a folder writes into the home folder's scratch folder and writes no .gitignore there", async () => {
    const saved = await saveUnderKorvel("note.md", "x");
    expect(saved).toEqual({ path: nodePath.join(host.home, ".korvel", "note.md"), usedFallback: true });
    expect(fs.existsSync(nodePath.join(host.home, ".korvel", ".gitignore"))).toBe(false);
  });

  it("falls back to the home folder when the working folder's scratch folder cannot be made", async () => {
    // A file where the folder should be: creating it fails even for a privileged user.
    fs.writeFileSync(nodePath.join(work, ".korvel"), "in the way");
    const saved = await saveUnderKorvel("paste-1.png", new Uint8Array([137, 80, 78, 71]), work);
    expect(saved.usedFallback).toBe(true);
    expect([...fs.readFileSync(saved.path)]).toEqual([137, 80, 78, 71]);
  });

  it("leaves an existing .gitignore as it is", async () => {
    fs.mkdirSync(nodePath.join(work, ".korvel"));
    fs.writeFileSync(nodePath.join(work, ".korvel", ".gitignore"), "mine\n");
    await saveUnderKorvel("a.md", "a", work);
    expect(read(nodePath.join(work, ".korvel", ".gitignore"))).toBe("mine\n");
  });

  it("creates the folders of mail/inbox/x.md before writing", async () => {
    const saved = await saveUnderKorvel("mail/inbox/x.md", "hello", work);
    expect(saved.path).toBe(nodePath.join(work, ".korvel", "mail", "inbox", "x.md"));
    expect(read(saved.path)).toBe("hello");
  });

  it.each(["/etc/x", "\\x", "C:\\x", "../outside.md", "mail/../../x", ""])(
    "refuses the name %j and writes nothing",
    async (name) => {
      await expect(saveUnderKorvel(name, "x", work)).rejects.toThrow(/Nothing was written/);
      expect(fs.readdirSync(work)).toEqual([]);
      expect(fs.readdirSync(host.home)).toEqual([]);
    },
  );

  it("fails with the file system's error when the home folder fails too", async () => {
    fs.writeFileSync(nodePath.join(work, ".korvel"), "in the way");
    fs.writeFileSync(nodePath.join(host.home, ".korvel"), "in the way");
    await expect(saveUnderKorvel("a.md", "a", work)).rejects.toMatch(/mkdir/);
  });

  it("with createNew never replaces a file: a taken name fails as taken, with no fall-back to the home folder", async () => {
    const first = await saveUnderKorvel("mail/inbox/1-you-to-a-1.md", "first", work, { createNew: true });
    const second = saveUnderKorvel("mail/inbox/1-you-to-a-1.md", "second", work, { createNew: true });
    await expect(second).rejects.toBeInstanceOf(ScratchNameTaken);
    expect(read(first.path)).toBe("first");
    expect(fs.readdirSync(host.home)).toEqual([]);
    // Without the option a write replaces the file, as it always did.
    await saveUnderKorvel("mail/inbox/1-you-to-a-1.md", "replaced", work);
    expect(read(first.path)).toBe("replaced");
  });

  it("with createNew still falls back to the home folder when the working folder cannot be written", async () => {
    fs.writeFileSync(nodePath.join(work, ".korvel"), "in the way");
    const saved = await saveUnderKorvel("mail/inbox/n.md", "x", work, { createNew: true });
    expect(saved).toEqual({ path: nodePath.join(host.home, ".korvel", "mail", "inbox", "n.md"), usedFallback: true });
  });

  it("makes a subfolder of the scratch folder with the scratch folder's .gitignore", async () => {
    const outbox = await makeFolderUnderKorvel(work, "mail/outbox");
    expect(outbox).toBe(nodePath.join(work, ".korvel", "mail", "outbox"));
    expect(fs.statSync(outbox).isDirectory()).toBe(true);
    expect(read(nodePath.join(work, ".korvel", ".gitignore"))).toBe("*\n");
    await expect(makeFolderUnderKorvel(work, "../x")).rejects.toThrow(/No folder was made/);
  });
});

// A repository can carry any folder of the scratch folder as a link (git keeps links); the
// place it names must never be written, listed or emptied through it.
describe("a scratch folder that is a link", () => {
  let elsewhere: string;
  beforeEach(() => {
    elsewhere = nodePath.join(root, "home", "Documents");
    fs.mkdirSync(elsewhere);
    fs.writeFileSync(nodePath.join(elsewhere, "plans.md"), "mine");
  });
  const untouched = () => expect(fs.readdirSync(elsewhere)).toEqual(["plans.md"]);

  // Each link is made relative to where it stands, as a repository carries it.
  const links: [string, string, string][] = [
    ["the scratch folder", ".korvel", "../home/Documents"],
    ["mail", ".korvel/mail", "../../home/Documents"],
    ["the inbox", ".korvel/mail/inbox", "../../../home/Documents"],
    ["the outbox", ".korvel/mail/outbox", "../../../home/Documents"],
    ["the outbox, to a folder inside the working folder", ".korvel/mail/outbox", "../../docs"],
    ["the scratch folder, dangling", ".korvel", "../home/Documents/new"],
  ];
  function plant(at: string, target: string) {
    fs.mkdirSync(nodePath.join(work, "docs"), { recursive: true });
    fs.mkdirSync(nodePath.dirname(nodePath.join(work, at)), { recursive: true });
    fs.symlinkSync(target, nodePath.join(work, at));
  }

  it.each(links)("%s: an inbox note never lands where the link leads", async (_what, at, target) => {
    plant(at, target);
    const saved = await saveUnderKorvel("mail/inbox/1-you-to-a-1.md", "hello", work, { createNew: true });
    // A link on the inbox's way sends the note to the home folder's scratch folder.
    const linkedOnTheWay = !at.endsWith("outbox");
    const scratch = linkedOnTheWay ? nodePath.join(host.home, ".korvel") : nodePath.join(work, ".korvel");
    expect(saved).toEqual({
      path: nodePath.join(scratch, "mail", "inbox", "1-you-to-a-1.md"),
      usedFallback: linkedOnTheWay,
    });
    expect(read(saved.path)).toBe("hello");
    untouched();
    expect(fs.readdirSync(nodePath.join(work, "docs"))).toEqual([]);
  });

  it.each(links)("%s: the outbox is refused and nothing is made through the link", async (_what, at, target) => {
    plant(at, target);
    const made = makeFolderUnderKorvel(work, "mail/outbox");
    if (at === ".korvel/mail/inbox") {
      // Only the inbox is a link: the outbox beside it is a real folder.
      expect(await made).toBe(nodePath.join(work, ".korvel", "mail", "outbox"));
    } else {
      await expect(made).rejects.toBeInstanceOf(ScratchFolderRefused);
      await expect(checkFolderUnderKorvel(work, "mail/outbox")).rejects.toBeInstanceOf(ScratchFolderRefused);
    }
    untouched();
    expect(fs.readdirSync(nodePath.join(work, "docs"))).toEqual([]);
  });

  it("never writes through a link planted under the name of the file", async () => {
    fs.mkdirSync(nodePath.join(work, ".korvel"));
    fs.symlinkSync(nodePath.join(elsewhere, "plans.md"), nodePath.join(work, ".korvel", "handoff-1700000000.md"));
    const saved = await saveUnderKorvel("handoff-1700000000.md", "# brief", work);
    expect(saved).toEqual({ path: nodePath.join(host.home, ".korvel", "handoff-1700000000.md"), usedFallback: true });
    expect(read(nodePath.join(elsewhere, "plans.md"))).toBe("mine");
  });

  it("refuses a home scratch folder that is a link, writing nothing", async () => {
    fs.symlinkSync("Documents", nodePath.join(host.home, ".korvel"));
    await expect(saveUnderKorvel("a.md", "a")).rejects.toThrow(/is a link to somewhere else/);
    untouched();
  });

  it("checks an outbox it made as a real folder, and refuses it once it became a link", async () => {
    const outbox = await makeFolderUnderKorvel(work, "mail/outbox");
    expect(await checkFolderUnderKorvel(work, "mail/outbox")).toBe(outbox);
    fs.rmSync(outbox, { recursive: true });
    fs.symlinkSync(elsewhere, outbox);
    const refusal = await checkFolderUnderKorvel(work, "mail/outbox").catch((error: unknown) => error);
    expect(refusal).toBeInstanceOf(ScratchFolderRefused);
    expect(refusal).toMatchObject({ path: outbox, kind: "link" });
    untouched();
  });
});
