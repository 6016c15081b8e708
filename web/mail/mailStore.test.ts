import { beforeEach, describe, expect, it, vi } from "vitest";
import type { MailMessage } from "./types";

// Local storage with the web engine's room: about five million characters of keys and values
// in all, past which a write fails and the value stored before stays.
const STORAGE_ROOM = 5 * 1024 * 1024;

class MemoryStorage {
  readonly values = new Map<string, string>();
  getItem(key: string) {
    return this.values.get(key) ?? null;
  }
  setItem(key: string, value: string) {
    let used = key.length + value.length;
    for (const [other, text] of this.values) if (other !== key) used += other.length + text.length;
    if (used > STORAGE_ROOM) throw new DOMException("The quota has been exceeded.", "QuotaExceededError");
    this.values.set(key, value);
  }
}

let storage: MemoryStorage;
beforeEach(() => {
  storage = new MemoryStorage();
  vi.stubGlobal("localStorage", storage);
  vi.resetModules();
});

async function freshStore(stored?: string) {
  if (stored !== undefined) storage.setItem("korvel.mail", stored);
  const { useMailStore, MAIL_LIMIT } = await import("./mailStore");
  const { MAIL_BODY_KEPT } = await import("./keptBody");
  return { store: useMailStore, MAIL_LIMIT, MAIL_BODY_KEPT };
}

const note = (id: string, extra: Partial<MailMessage> = {}): MailMessage => ({
  id,
  at: 1,
  from: "you",
  to: "claude-1",
  body: "hi",
  status: "held",
  ...extra,
});

describe("the mail store", () => {
  it("keeps every change under korvel.mail and reads it back after a restart", async () => {
    const { store } = await freshStore();
    store.getState().record(note("mail-1", { note: "waiting" }));
    store.getState().update("mail-1", { status: "delivered", note: undefined });
    store.getState().setPaused(true);
    const saved = JSON.parse(storage.getItem("korvel.mail")!) as { messages: MailMessage[] };
    expect(saved).toEqual({
      messages: [{ id: "mail-1", at: 1, from: "you", to: "claude-1", body: "hi", status: "delivered" }],
      paused: true,
    });
    const { store: again } = await freshStore();
    expect(again.getState().messages).toEqual(saved.messages);
    expect(again.getState().paused).toBe(true);
  });

  it("keeps the last 500 notes", async () => {
    const { store, MAIL_LIMIT } = await freshStore();
    for (let i = 0; i < MAIL_LIMIT + 3; i++) store.getState().record(note(`mail-${i}`));
    const ids = store.getState().messages.map((m) => m.id);
    expect(ids).toHaveLength(500);
    expect(ids[0]).toBe("mail-3");
  });

  it("keeps only the beginning of a body of megabytes, so the notes around it are still there after a restart", async () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    const { store, MAIL_BODY_KEPT } = await freshStore();
    for (let i = 0; i < 40; i++) store.getState().record(note(`mail-${i}`));
    const big = "The whole log:\n" + "0123456789abcdef\n".repeat((5 * 1024 * 1024) / 17);
    store.getState().record(note("mail-big", { body: big, path: "/w/.korvel/mail/inbox/1-you-to-claude-1.md" }));
    for (let i = 40; i < 75; i++) store.getState().record(note(`mail-${i}`));
    store.getState().update("mail-big", { status: "delivered" });

    const { store: again } = await freshStore();
    const messages = again.getState().messages;
    expect(messages).toHaveLength(76);
    const kept = messages.find((m) => m.id === "mail-big")!;
    expect(kept).toMatchObject({ status: "delivered", fullLength: big.length });
    expect(kept.body).toBe(big.slice(0, MAIL_BODY_KEPT));
    expect(warn).not.toHaveBeenCalled();
  });

  it("has room for 500 notes kept at the longest, with most of local storage left to the other stores", async () => {
    const { store, MAIL_LIMIT, MAIL_BODY_KEPT } = await freshStore();
    // Line breaks and quotes take two characters each in the stored text.
    const body = '"quoted"\n'.repeat(MAIL_BODY_KEPT);
    const long = (i: number) =>
      note(`mail-${i}`, { body, path: `/home/someone/projects/app/.korvel/mail/inbox/${i}.md` });
    // Recorded one by one, each of the 500 writes would store the whole list again.
    const { keptMessage } = await import("./keptBody");
    store.setState({ messages: Array.from({ length: MAIL_LIMIT - 1 }, (_, i) => keptMessage(long(i))) });
    store.getState().record(long(MAIL_LIMIT));
    expect(store.getState().messages.map((m) => m.body.length)).toEqual(Array(MAIL_LIMIT).fill(MAIL_BODY_KEPT));
    expect(storage.getItem("korvel.mail")!.length).toBeLessThan(STORAGE_ROOM / 2);
  });

  it("does not cut a character in two", async () => {
    const { store, MAIL_BODY_KEPT } = await freshStore();
    const body = "a".repeat(MAIL_BODY_KEPT - 1) + "😀".repeat(10);
    store.getState().record(note("mail-1", { body }));
    expect(store.getState().messages[0]!.body).toBe("a".repeat(MAIL_BODY_KEPT - 1));
  });

  it("cuts a long body stored earlier when reading it", async () => {
    const { MAIL_BODY_KEPT } = await import("./keptBody");
    const body = "x".repeat(MAIL_BODY_KEPT * 3);
    const { store } = await freshStore(JSON.stringify({ messages: [note("mail-1", { body })], paused: false }));
    expect(store.getState().messages[0]).toMatchObject({ body: "x".repeat(MAIL_BODY_KEPT), fullLength: body.length });
  });

  it.each([
    [
      "entries that are no objects or lack a text id are dropped",
      '{"messages":[1,{"id":2},{"id":"mail-1"},null],"paused":"yes"}',
      ["mail-1"],
      false,
      false,
    ],
    ["messages that are no list count as empty", '{"messages":{"id":"x"},"paused":true}', [], true, false],
    ["a value that is no object is damaged", "[1,2]", [], false, true],
    ["text that is no JSON is damaged", "{", [], false, true],
  ])("reading: %s", async (_, stored, ids, paused, backedUp) => {
    vi.spyOn(console, "warn").mockImplementation(() => {});
    const { store } = await freshStore(stored);
    expect(store.getState().messages.map((m) => m.id)).toEqual(ids);
    expect(store.getState().paused).toBe(paused);
    expect(storage.getItem("korvel.mail.corrupt")).toBe(backedUp ? stored : null);
  });
});
