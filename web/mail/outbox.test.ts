import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { ScratchFolderRefused } from "../agents/scratchFolder";
import { watchOutbox, type OutboxEntry, type OutboxFiles } from "./outbox";
import { useRefusedOutboxes } from "./refusedOutboxes";

// An outbox in memory: files by name, with reads that wait until the test lets them go, so
// that scans can be made to overlap.
class FakeOutbox implements OutboxFiles {
  readonly files = new Map<string, { text: string; isLink?: boolean; isDir?: boolean }>();
  readonly reads: string[] = [];
  readonly removed: string[] = [];
  undeletable = new Set<string>();
  change: (paths?: readonly string[]) => void = () => {};
  stopped = false;
  watched = false;
  /** What the outbox check finds: a refusal, or nothing while the outbox is a real folder. */
  refusal: ScratchFolderRefused | null = null;
  private gate: Promise<void> = Promise.resolve();
  private open: () => void = () => {};

  holdReads() {
    this.gate = new Promise((resolve) => (this.open = resolve));
  }
  releaseReads() {
    this.open();
  }
  async makeOutbox(folder: string) {
    return `${folder}/.korvel/mail/outbox`;
  }
  async checkOutbox() {
    if (this.refusal) throw this.refusal;
  }
  async watch(_path: string, onChange: (paths: readonly string[]) => void) {
    this.watched = true;
    this.change = (paths = []) => onChange(paths);
    return () => void (this.stopped = true);
  }
  async list(path: string): Promise<OutboxEntry[]> {
    return [...this.files].map(([name, file]) => ({
      name,
      path: `${path}/${name}`,
      isFile: !file.isDir && !file.isLink,
      isLink: file.isLink === true,
    }));
  }
  async read(path: string) {
    const name = path.slice(path.lastIndexOf("/") + 1);
    this.reads.push(name);
    await this.gate;
    const file = this.files.get(name);
    if (!file) throw "gone";
    return file.text;
  }
  async remove(path: string) {
    const name = path.slice(path.lastIndexOf("/") + 1);
    if (this.undeletable.has(name)) throw "Could not remove: permission denied";
    this.removed.push(name);
    this.files.delete(name);
  }
}

const settle = () => new Promise((resolve) => setTimeout(resolve, 10));

beforeEach(() => useRefusedOutboxes.setState({ refused: [] }));
afterEach(() => vi.restoreAllMocks());

describe("watchOutbox", () => {
  it("reads each note file once though scans overlap, hands it on and deletes it", async () => {
    const outbox = new FakeOutbox();
    outbox.files.set("reply.md", { text: "to: you\n\nhi" });
    outbox.files.set("SHOUT.MD", { text: "to: you\n\nHI" });
    outbox.files.set("notes.txt", { text: "not markdown" });
    outbox.files.set("sub.md", { text: "", isDir: true });
    const handled: [string, string, string][] = [];
    outbox.holdReads();
    const stop = await watchOutbox("/w/p", async (...args) => void handled.push(args), outbox);
    outbox.change();
    outbox.change();
    await settle();
    outbox.releaseReads();
    await settle();
    expect(outbox.reads.sort()).toEqual(["SHOUT.MD", "reply.md"]);
    expect(handled.sort()).toEqual([
      ["/w/p", "to: you\n\nHI", "SHOUT.MD"],
      ["/w/p", "to: you\n\nhi", "reply.md"],
    ]);
    expect(outbox.removed.sort()).toEqual(["SHOUT.MD", "reply.md"]);
    expect([...outbox.files.keys()].sort()).toEqual(["notes.txt", "sub.md"]);
    stop();
    expect(outbox.stopped).toBe(true);
  });

  it("never reads a linked .md", async () => {
    const outbox = new FakeOutbox();
    outbox.files.set("secret.md", { text: "to: you\n\nkey", isLink: true });
    const handler = vi.fn(async () => {});
    await watchOutbox("/w/p", handler, outbox);
    await settle();
    expect(outbox.reads).toEqual([]);
    expect(handler).not.toHaveBeenCalled();
  });

  it("keeps a file whose reading or handling failed for a later scan", async () => {
    const outbox = new FakeOutbox();
    outbox.files.set("reply.md", { text: "to: you\n\nhi" });
    let fail = true;
    const handler = vi.fn(async () => {
      if (fail) throw new Error("busy");
    });
    await watchOutbox("/w/p", handler, outbox);
    await settle();
    expect(outbox.files.has("reply.md")).toBe(true);
    fail = false;
    outbox.change();
    await settle();
    expect(handler).toHaveBeenCalledTimes(2);
    expect(outbox.files.has("reply.md")).toBe(false);
  });

  it("does not send a note again whose file cannot be deleted, but sends a new one of the same name", async () => {
    const outbox = new FakeOutbox();
    outbox.files.set("reply.md", { text: "to: you\n\nfirst" });
    outbox.undeletable.add("reply.md");
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    const handler = vi.fn(async () => {});
    await watchOutbox("/w/p", handler, outbox);
    await settle();
    outbox.change();
    await settle();
    outbox.change();
    await settle();
    expect(handler).toHaveBeenCalledTimes(1);
    expect(warn).toHaveBeenCalledTimes(1);
    expect(warn.mock.calls[0]![0]).toMatch(/^\[mail\] cannot delete/);
    outbox.files.set("reply.md", { text: "to: you\n\nsecond" });
    outbox.change();
    await settle();
    expect(handler.mock.calls.map((call) => (call as unknown as string[])[1])).toEqual([
      "to: you\n\nfirst",
      "to: you\n\nsecond",
    ]);
  });

  it("never deletes a file that is no note, and reads it again only once a change names it", async () => {
    const outbox = new FakeOutbox();
    outbox.files.set("README.md", { text: "# My project\n\nNotes I keep." });
    outbox.files.set("draft.md", { text: "" });
    outbox.files.set("reply.md", { text: "to: you\n\nhi" });
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    const handler = vi.fn(async () => {});
    await watchOutbox("/w/p", handler, outbox);
    await settle();
    outbox.change();
    await settle();
    outbox.change(["/w/p/.korvel/mail/outbox/reply.md"]);
    await settle();
    expect(handler.mock.calls.map((call) => (call as unknown as string[])[2])).toEqual(["reply.md"]);
    expect(outbox.removed).toEqual(["reply.md"]);
    expect([...outbox.files.keys()].sort()).toEqual(["README.md", "draft.md"]);
    expect(outbox.reads.filter((name) => name !== "reply.md").sort()).toEqual(["README.md", "draft.md"]);
    expect(warn.mock.calls.map((call) => String(call[0]))).toEqual([
      "[mail] README.md in the outbox of /w/p is not a mail note; it is left as it is",
      "[mail] draft.md in the outbox of /w/p is not a mail note; it is left as it is",
    ]);
    // The agent finishes writing the draft: the change names it, and it is read and sent.
    outbox.files.set("draft.md", { text: "to: you\n\ndone" });
    outbox.change(["/w/p/.korvel/mail/outbox/draft.md"]);
    await settle();
    expect(handler).toHaveBeenLastCalledWith("/w/p", "to: you\n\ndone", "draft.md");
    expect([...outbox.files.keys()]).toEqual(["README.md"]);
  });

  it.each([
    ["the outbox is a link", "/w/p/.korvel/mail/outbox", "link"],
    ["the scratch folder is a link", "/w/p/.korvel", "link"],
    ["mail is a file", "/w/p/.korvel/mail", "other"],
  ] as const)("watches nothing and says so once when %s", async (_case, path, kind) => {
    const outbox = new FakeOutbox();
    outbox.files.set("README.md", { text: "to: you\n\nlooks like a note" });
    const refusal = new ScratchFolderRefused(path, kind);
    outbox.makeOutbox = () => Promise.reject(refusal);
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    const handler = vi.fn(async () => {});
    const stops = [await watchOutbox("/w/p", handler, outbox), await watchOutbox("/w/p", handler, outbox)];
    await settle();
    expect(outbox.watched).toBe(false);
    expect(outbox.reads).toEqual([]);
    expect(outbox.removed).toEqual([]);
    expect(handler).not.toHaveBeenCalled();
    expect(warn).toHaveBeenCalledTimes(1);
    expect(warn.mock.calls[0]![0]).toBe(`[mail] the outbox of /w/p is not watched: ${refusal.message}`);
    expect(useRefusedOutboxes.getState().refused).toEqual([{ folder: "/w/p", path, message: refusal.message }]);
    for (const stop of stops) expect(() => stop()).not.toThrow();
    // Once the link is gone, a new watch of the folder works and the notice goes.
    outbox.makeOutbox = async (at) => `${at}/.korvel/mail/outbox`;
    await watchOutbox("/w/p", handler, outbox);
    await settle();
    expect(outbox.watched).toBe(true);
    expect(useRefusedOutboxes.getState().refused).toEqual([]);
  });

  it("stops watching, touching nothing, when the outbox becomes a link while watched", async () => {
    const outbox = new FakeOutbox();
    const handler = vi.fn(async () => {});
    vi.spyOn(console, "warn").mockImplementation(() => {});
    await watchOutbox("/w/p", handler, outbox);
    await settle();
    outbox.refusal = new ScratchFolderRefused("/w/p/.korvel/mail/outbox", "link");
    outbox.files.set("README.md", { text: "to: you\n\nlooks like a note" });
    outbox.change(["/w/p/.korvel/mail/outbox/README.md"]);
    await settle();
    expect(outbox.reads).toEqual([]);
    expect(outbox.removed).toEqual([]);
    expect(outbox.stopped).toBe(true);
    expect(useRefusedOutboxes.getState().refused.map((entry) => entry.path)).toEqual(["/w/p/.korvel/mail/outbox"]);
    // Later changes scan nothing.
    outbox.change();
    await settle();
    expect(outbox.reads).toEqual([]);
  });

  it("scans nothing while the outbox is gone, and carries on once it is back", async () => {
    const outbox = new FakeOutbox();
    const handler = vi.fn(async () => {});
    await watchOutbox("/w/p", handler, outbox);
    await settle();
    outbox.refusal = new ScratchFolderRefused("/w/p/.korvel", "missing");
    outbox.files.set("reply.md", { text: "to: you\n\nhi" });
    outbox.change();
    await settle();
    expect(handler).not.toHaveBeenCalled();
    outbox.refusal = null;
    outbox.change();
    await settle();
    expect(handler).toHaveBeenCalledTimes(1);
    expect(outbox.stopped).toBe(false);
  });

  it("logs a watch that cannot be set up and answers a stop that does nothing", async () => {
    const outbox = new FakeOutbox();
    outbox.watch = () => Promise.reject("There is nothing to watch");
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    const stop = await watchOutbox("/w/p", async () => {}, outbox);
    expect(error).toHaveBeenCalledWith("[mail] cannot watch the outbox at", "/w/p", "There is nothing to watch");
    expect(() => stop()).not.toThrow();
  });
});
