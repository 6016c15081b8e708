import { beforeEach, describe, expect, it, vi } from "vitest";

class MemoryStorage {
  map = new Map<string, string>();
  getItem(key: string) {
    return this.map.get(key) ?? null;
  }
  setItem(key: string, value: string) {
    this.map.set(key, value);
  }
  removeItem(key: string) {
    this.map.delete(key);
  }
}

let storage: MemoryStorage;
beforeEach(() => {
  vi.resetModules();
  storage = new MemoryStorage();
  vi.stubGlobal("localStorage", storage);
});

async function freshStore() {
  return (await import("./promptsStore")).usePromptsStore;
}

const good = { id: "prompt-1", title: "Keep", content: "body", tags: ["a"], createdAt: 5 };

describe("the prompt library", () => {
  it.each([
    ["nothing stored", undefined, []],
    ["an array, with an entry that lacks a field dropped", JSON.stringify([{ title: "no id" }, good, 7, null]), [good]],
    ["an entry with a tag that is not text dropped", JSON.stringify([{ ...good, tags: [1] }]), []],
  ])("reads %s", async (_name, stored, expected) => {
    if (stored !== undefined) storage.setItem("korvel.prompts", stored);
    expect((await freshStore()).getState().prompts).toEqual(expected);
  });

  it("backs up a value that is not an array and starts empty", async () => {
    storage.setItem("korvel.prompts", '{"not":"a list"}');
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    expect((await freshStore()).getState().prompts).toEqual([]);
    expect(storage.getItem("korvel.prompts.corrupt")).toBe('{"not":"a list"}');
    expect(warn).toHaveBeenCalledTimes(1);
    warn.mockRestore();
  });

  it("adds, changes and deletes, writing the whole list each time", async () => {
    const store = await freshStore();
    const before = Date.now();
    store.getState().addPrompt({ title: "One", content: "first", tags: [] });
    store.getState().addPrompt({ title: "Two", content: "second", tags: ["x"] });
    const [one, two] = store.getState().prompts;
    expect(one!.id).toMatch(/^prompt-[0-9a-z]+-1$/);
    expect(two!.id).toMatch(/^prompt-[0-9a-z]+-2$/);
    expect(one!.createdAt).toBeGreaterThanOrEqual(before);

    store.getState().updatePrompt(one!.id, { content: "changed" });
    store.getState().updatePrompt("unknown", { content: "lost" });
    store.getState().deletePrompt(two!.id);
    const stored = JSON.parse(storage.getItem("korvel.prompts")!);
    expect(stored).toEqual([{ ...one, content: "changed" }]);
    expect(store.getState().prompts).toEqual(stored);
  });
});
