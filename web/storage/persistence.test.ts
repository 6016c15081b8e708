import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

// Local storage as the web view offers it, with switches for the ways it fails.
class MemoryStorage implements Storage {
  map = new Map<string, string>();
  failRead = false;
  failWrite: (key: string) => boolean = () => false;
  get length() {
    return this.map.size;
  }
  clear() {
    this.map.clear();
  }
  key(i: number) {
    return [...this.map.keys()][i] ?? null;
  }
  getItem(key: string) {
    if (this.failRead) throw new DOMException("denied", "SecurityError");
    return this.map.get(key) ?? null;
  }
  setItem(key: string, value: string) {
    if (this.failWrite(key)) throw new DOMException("full", "QuotaExceededError");
    this.map.set(key, value);
  }
  removeItem(key: string) {
    this.map.delete(key);
  }
}

let storage: MemoryStorage;
let warn: ReturnType<typeof vi.spyOn>;

// A fresh module per test is a fresh page load: the one-warning state starts again.
async function pageLoad() {
  vi.resetModules();
  return import("./persistence");
}

beforeEach(() => {
  storage = new MemoryStorage();
  vi.stubGlobal("localStorage", storage);
  warn = vi.spyOn(console, "warn").mockImplementation(() => {});
});
afterEach(() => {
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

const asRecord = (v: unknown): unknown => (typeof v === "object" && v !== null && !Array.isArray(v) ? v : null);

describe("readPersisted", () => {
  it.each([
    ["text that is not JSON", "{oops"],
    ["valid JSON that the validator refuses", "[1,2]"],
  ])("%s: fallback, backup, one warning, stored text left alone", async (_what, text) => {
    const p = await pageLoad();
    storage.map.set("korvel.settings", text);
    const shown: string[] = [];
    let backupWhenWarned: string | undefined;
    p.setPersistWarningListener((m) => {
      backupWhenWarned = storage.map.get("korvel.settings.corrupt");
      shown.push(m);
    });
    expect(p.readPersisted("korvel.settings", asRecord, { fresh: true })).toEqual({ fresh: true });
    expect(backupWhenWarned).toBe(text); // the warning names a backup that already exists
    expect(storage.map.get("korvel.settings.corrupt")).toBe(text);
    expect(storage.map.get("korvel.settings")).toBe(text);
    const message = 'Corrupt local data for "korvel.settings" was reset (backed up to korvel.settings.corrupt).';
    expect(shown).toEqual([message]);
    expect(warn).toHaveBeenCalledWith("[persist] " + message);
  });

  it("answers what the validator returns, which may be repaired", async () => {
    const p = await pageLoad();
    storage.map.set("korvel.prompts", '{"items":[1]}');
    const value = p.readPersisted("korvel.prompts", (v) => (p.isRecord(v) ? p.asArray(v.items) : null), []);
    expect(value).toEqual([1]);
    expect(storage.map.has("korvel.prompts.corrupt")).toBe(false);
  });

  it.each([
    ["an absent key", () => {}],
    ["storage that cannot be read", () => (storage.failRead = true)],
    ["no storage at all", () => vi.stubGlobal("localStorage", undefined)],
  ])("%s: fallback, silently", async (_what, arrange) => {
    const p = await pageLoad();
    storage.map.set("korvel.other", "{bad");
    arrange();
    const shown: string[] = [];
    p.setPersistWarningListener((m) => shown.push(m));
    expect(p.readPersisted("korvel.mail", asRecord, "fallback")).toBe("fallback");
    expect(shown).toEqual([]);
    expect(warn).not.toHaveBeenCalled();
    expect(storage.map.size).toBe(1);
  });

  it("a validator that throws counts as a refusal", async () => {
    const p = await pageLoad();
    storage.map.set("korvel.tasks", "{}");
    const value = p.readPersisted(
      "korvel.tasks",
      () => {
        throw new Error("boom");
      },
      "default",
    );
    expect(value).toBe("default");
    expect(storage.map.get("korvel.tasks.corrupt")).toBe("{}");
  });

  it("says no backup was made when the backup cannot be written", async () => {
    const p = await pageLoad();
    storage.map.set("korvel.swarm", "nope");
    storage.failWrite = (key) => key.endsWith(".corrupt");
    const shown: string[] = [];
    p.setPersistWarningListener((m) => shown.push(m));
    expect(p.readPersisted("korvel.swarm", asRecord, null)).toBeNull();
    expect(storage.map.has("korvel.swarm.corrupt")).toBe(false);
    expect(shown).toEqual(['Corrupt local data for "korvel.swarm" was reset (no backup could be made).']);
  });

  it("one banner for two damaged keys; both are backed up", async () => {
    const p = await pageLoad();
    storage.map.set("korvel.settings", "[]");
    storage.map.set("korvel.mail", "{x");
    p.readPersisted("korvel.settings", asRecord, {});
    p.readPersisted("korvel.mail", asRecord, {});
    const shown: string[] = [];
    p.setPersistWarningListener((m) => shown.push(m));
    expect(shown).toHaveLength(1);
    expect(shown[0]).toContain('"korvel.settings"');
    expect(storage.map.get("korvel.mail.corrupt")).toBe("{x");
    expect(warn).toHaveBeenCalledTimes(1);
  });
});

describe("writePersisted", () => {
  it("stores the JSON text and replaces the whole value", async () => {
    const p = await pageLoad();
    p.writePersisted("korvel.settings", { a: 1 });
    p.writePersisted("korvel.settings", { b: [2] });
    expect(storage.map.get("korvel.settings")).toBe('{"b":[2]}');
  });

  it("writing undefined leaves the stored value untouched", async () => {
    const p = await pageLoad();
    storage.map.set("korvel.zoomed", '"keep"');
    p.writePersisted("korvel.zoomed", undefined);
    expect(storage.map.get("korvel.zoomed")).toBe('"keep"');
    expect(warn).not.toHaveBeenCalled();
  });

  it.each([
    [
      "storage full",
      () => (storage.failWrite = () => true),
      { ok: 1 },
      "Local storage is full or unavailable — recent changes may not persist.",
    ],
    [
      "a value with a cycle",
      () => {},
      (() => {
        const o: Record<string, unknown> = {};
        o.self = o;
        return o;
      })(),
      "Could not serialize local data to save it.",
    ],
    ["a value that JSON cannot hold", () => {}, { n: 1n }, "Could not serialize local data to save it."],
  ])("%s: nothing written, one warning, no throw", async (_what, arrange, value, message) => {
    const p = await pageLoad();
    arrange();
    const shown: string[] = [];
    p.setPersistWarningListener((m) => shown.push(m));
    expect(() => p.writePersisted("korvel.settings", value)).not.toThrow();
    expect(storage.map.has("korvel.settings")).toBe(false);
    expect(shown).toEqual([message]);
  });

  it("a full storage after a damaged read adds no second message", async () => {
    const p = await pageLoad();
    storage.map.set("korvel.settings", "[]");
    const shown: string[] = [];
    p.setPersistWarningListener((m) => shown.push(m));
    p.readPersisted("korvel.settings", asRecord, {});
    storage.failWrite = () => true;
    p.writePersisted("korvel.settings", {});
    expect(shown).toHaveLength(1);
    expect(warn).toHaveBeenCalledTimes(1);
  });
});

describe("the warning listener", () => {
  it("gets a warning raised before it registered, and one raised after", async () => {
    let p = await pageLoad();
    storage.map.set("korvel.a", "x");
    p.readPersisted("korvel.a", asRecord, null);
    const early: string[] = [];
    p.setPersistWarningListener((m) => early.push(m));
    expect(early).toHaveLength(1);
    // The pending message is handed over once, not to a later listener.
    const replaced: string[] = [];
    p.setPersistWarningListener((m) => replaced.push(m));
    expect(replaced).toEqual([]);

    p = await pageLoad();
    const late: string[] = [];
    p.setPersistWarningListener((m) => late.push(m));
    p.readPersisted("korvel.a", asRecord, null);
    expect(late).toHaveLength(1);
  });

  it("a listener that throws does not break the caller", async () => {
    const p = await pageLoad();
    p.setPersistWarningListener(() => {
      throw new Error("render failed");
    });
    storage.map.set("korvel.a", "x");
    expect(p.readPersisted("korvel.a", asRecord, "fb")).toBe("fb");
  });
});

describe("keys and shape checks", () => {
  it("storageKey prefixes without escaping", async () => {
    const p = await pageLoad();
    expect(p.storageKey("settings")).toBe("korvel.settings");
    expect(p.storageKey("")).toBe("korvel.");
    expect(p.storageKey("a.b/c")).toBe("korvel.a.b/c");
  });

  it.each([
    [{}, true, null],
    [[], false, []],
    [null, false, null],
    ["text", false, null],
    [3, false, null],
    [[1], false, [1]],
  ])("isRecord(%j) = %s, asArray = %j", async (value, record, array) => {
    const p = await pageLoad();
    expect(p.isRecord(value)).toBe(record);
    expect(p.asArray(value)).toEqual(array);
  });
});
