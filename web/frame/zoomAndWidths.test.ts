import { afterEach, describe, expect, it, vi } from "vitest";
import { ZOOM_KEY, parseZoom, readZoom, stepZoom, writeZoom } from "./zoom";
import { FILES_WIDTH, RAIL_WIDTH, clampWidth, parseWidth, readWidth, writeWidth } from "./persistedWidth";

class Memory {
  values = new Map<string, string>();
  getItem(key: string) {
    return this.values.get(key) ?? null;
  }
  setItem(key: string, value: string) {
    this.values.set(key, value);
  }
}

describe("zoom", () => {
  it.each([
    [null, 1],
    ["", 1],
    ["abc", 1],
    ["0", 1],
    ["NaN", 1],
    ["Infinity", 1],
    ["1.3", 1.3],
    ["2", 2],
    // Stored values out of range are clamped when read, so a bad value cannot wreck the page.
    ["7", 2],
    ["0.1", 0.5],
    ["-3", 0.5],
  ] as const)("stored %s reads as %d", (text, zoom) => {
    expect(parseZoom(text)).toBe(zoom);
  });

  it("steps by 0.1 to 2 at most and back to 1", () => {
    let zoom = 1;
    const seen: number[] = [];
    for (let i = 0; i < 15; i++) seen.push((zoom = stepZoom(zoom, "in")));
    expect(seen.slice(0, 3)).toEqual([1.1, 1.2, 1.3]);
    expect(seen.slice(-6)).toEqual([2, 2, 2, 2, 2, 2]);
    expect(stepZoom(zoom, "reset")).toBe(1);
  });

  it("steps down to 0.5 at most, rounding to two decimals", () => {
    let zoom = 1;
    for (let i = 0; i < 8; i++) zoom = stepZoom(zoom, "out");
    expect(zoom).toBe(0.5);
    expect(stepZoom(0.7, "out")).toBe(0.6);
  });

  it("stores the zoom as text under korvel.zoom and reads it back", () => {
    const storage = new Memory();
    expect(ZOOM_KEY).toBe("korvel.zoom");
    expect(readZoom(storage)).toBe(1);
    writeZoom(1.7, storage);
    expect(storage.getItem("korvel.zoom")).toBe("1.7");
    expect(readZoom(storage)).toBe(1.7);
    writeZoom(1, storage);
    expect(storage.getItem("korvel.zoom")).toBe("1");
  });

  it("reads 1 when the storage cannot be read", () => {
    const broken = {
      getItem: () => {
        throw new Error("denied");
      },
      setItem: () => {
        throw new Error("denied");
      },
    };
    expect(readZoom(broken)).toBe(1);
    expect(() => writeZoom(2, broken)).not.toThrow();
  });
});

describe("panel widths", () => {
  afterEach(() => vi.unstubAllGlobals());

  it("uses the panels' keys and limits", () => {
    expect(FILES_WIDTH).toEqual({ key: "korvel.filesWidth", initial: 224, min: 140, max: 560 });
    expect(RAIL_WIDTH).toEqual({ key: "korvel.railWidth", initial: 384, min: 240, max: 720 });
  });

  it.each([
    [FILES_WIDTH, "1000", 560],
    [FILES_WIDTH, "wide", 224],
    [FILES_WIDTH, null, 224],
    [FILES_WIDTH, "", 224],
    [FILES_WIDTH, "10", 140],
    [FILES_WIDTH, "300.6", 301],
    [RAIL_WIDTH, "500", 500],
    [RAIL_WIDTH, "Infinity", 384],
    [RAIL_WIDTH, "100", 240],
  ] as const)("stored %#: %s reads as %d", (spec, text, width) => {
    expect(parseWidth(text, spec)).toBe(width);
  });

  it("keeps each width as text under its key in the page's storage", () => {
    const storage = new Memory();
    vi.stubGlobal("localStorage", storage);
    expect(readWidth(RAIL_WIDTH)).toBe(384);
    writeWidth(FILES_WIDTH, 300);
    expect(storage.getItem("korvel.filesWidth")).toBe("300");
    expect(readWidth(FILES_WIDTH)).toBe(300);
    expect(readWidth(RAIL_WIDTH)).toBe(384);
    storage.setItem("korvel.railWidth", "9000");
    expect(readWidth(RAIL_WIDTH)).toBe(720);
  });

  it("reads the default and still runs when the storage cannot be used", () => {
    vi.stubGlobal("localStorage", undefined);
    expect(readWidth(FILES_WIDTH)).toBe(224);
    expect(() => writeWidth(FILES_WIDTH, 300)).not.toThrow();
  });

  it("rounds and clamps what the resize handle reports", () => {
    expect(clampWidth(-50, RAIL_WIDTH)).toBe(240);
    expect(clampWidth(9999, RAIL_WIDTH)).toBe(720);
    expect(clampWidth(400.4, RAIL_WIDTH)).toBe(400);
  });
});
