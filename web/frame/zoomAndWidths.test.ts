import { afterEach, describe, expect, it, vi } from "vitest";
import { ZOOM_KEY, parseZoom, readZoom, stepZoom, writeZoom } from "./zoom";
import {
  CENTRE_MIN_WIDTH,
  FILES_WIDTH,
  RAIL_WIDTH,
  clampWidth,
  panelWidthsIn,
  parseWidth,
  readWidth,
  widestPanel,
  writeWidth,
} from "./persistedWidth";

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

describe("panel widths in the window", () => {
  // A row of `row` px holds the files panel and its handle, the grid, then the rail's handle,
  // its 40-px column and its panel.
  const centre = (row: number, files: number | null, rail: number | null) => {
    const drawn = panelWidthsIn(row, files, rail);
    const fixed = (files !== null ? 1 : 0) + (rail !== null ? 41 : 0);
    return row - fixed - (files !== null ? drawn.files : 0) - (rail !== null ? drawn.rail : 0);
  };

  it.each([
    ["the defaults at 1280", 1280, 224, 384, { files: 224, rail: 384 }],
    ["the widest panels at 1920", 1920, 560, 720, { files: 560, rail: 720 }],
    ["not laid out yet", 0, 560, 720, { files: 560, rail: 720 }],
    ["the widest panels at 900", 900, 560, 720, { files: 195, rail: 303 }],
    ["the defaults at 900", 900, 224, 384, { files: 183, rail: 315 }],
    ["the widest rail at 900, files hidden", 900, null, 720, { files: 224, rail: 499 }],
    ["the widest files at 700, rail hidden", 700, 560, null, { files: 339, rail: 384 }],
    ["both at their minimum in a window too small for them", 600, 140, 240, { files: 140, rail: 240 }],
  ] as const)("%s", (_name, row, files, rail, expected) => {
    expect(panelWidthsIn(row, files, rail)).toEqual(expected);
  });

  it.each([
    [900, 560, 720],
    [900, 224, 384],
    [1000, null, 720],
    [1024, 400, null],
  ])("leaves the grid at least %d - panels >= CENTRE_MIN_WIDTH (files %s, rail %s)", (row, files, rail) => {
    expect(centre(row, files, rail)).toBeGreaterThanOrEqual(CENTRE_MIN_WIDTH);
  });

  it("stops a drag where the grid would get narrower than its least width", () => {
    // 1280 - 360 - 42 - 384: the files panel may grow to 494 beside the default rail.
    expect(widestPanel(1280, "files", 384)).toBe(494);
    expect(widestPanel(1920, "files", 384)).toBe(560);
    expect(widestPanel(1280, "rail", 224)).toBe(654);
    expect(widestPanel(1280, "rail", null)).toBe(720);
    expect(widestPanel(700, "rail", 560)).toBe(240);
    expect(widestPanel(null, "rail", 560)).toBe(720);
  });
});
