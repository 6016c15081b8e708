import { afterEach, describe, expect, it, vi } from "vitest";
import { readText, writeText, type TextStorage } from "./textStorage";

class Memory implements TextStorage {
  values = new Map<string, string>();
  getItem(key: string) {
    return this.values.get(key) ?? null;
  }
  setItem(key: string, value: string) {
    this.values.set(key, value);
  }
}

const refusing: TextStorage = {
  getItem: () => {
    throw new DOMException("denied", "SecurityError");
  },
  setItem: () => {
    throw new DOMException("full", "QuotaExceededError");
  },
};

afterEach(() => vi.unstubAllGlobals());

describe("text storage", () => {
  it("writes text under its key and reads the same text back; a missing key reads as null", () => {
    const memory = new Memory();
    expect(readText("korvel.x", memory)).toBeNull();
    expect(writeText("korvel.x", "  1.5\n", memory)).toBe(true);
    expect(memory.values.get("korvel.x")).toBe("  1.5\n");
    expect(readText("korvel.x", memory)).toBe("  1.5\n");
    expect(writeText("korvel.x", "", memory)).toBe(true);
    expect(readText("korvel.x", memory)).toBe("");
  });

  it("uses the page's local storage when given none", () => {
    const memory = new Memory();
    vi.stubGlobal("localStorage", memory);
    expect(writeText("korvel.y", "on")).toBe(true);
    expect(memory.values.get("korvel.y")).toBe("on");
    expect(readText("korvel.y")).toBe("on");
  });

  it.each([
    ["a storage that refuses access", () => refusing],
    ["no storage at all", () => (vi.stubGlobal("localStorage", undefined), undefined)],
    [
      "a storage whose very access throws",
      () => {
        vi.stubGlobal("localStorage", undefined);
        Object.defineProperty(globalThis, "localStorage", {
          configurable: true,
          get: () => {
            throw new DOMException("denied", "SecurityError");
          },
        });
        return undefined;
      },
    ],
  ])("%s reads as null and fails the write without throwing", (_what, storage) => {
    const from = storage();
    expect(readText("korvel.z", from)).toBeNull();
    expect(writeText("korvel.z", "1", from)).toBe(false);
  });
});
