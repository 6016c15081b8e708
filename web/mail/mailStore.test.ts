import { beforeEach, describe, expect, it, vi } from "vitest";
import type { MailMessage } from "./types";

class MemoryStorage {
  readonly values = new Map<string, string>();
  getItem(key: string) {
    return this.values.get(key) ?? null;
  }
  setItem(key: string, value: string) {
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
  return { store: useMailStore, MAIL_LIMIT };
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
