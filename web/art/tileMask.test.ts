import { describe, expect, it } from "vitest";
import { TileMask } from "./tileMask";

// The marked tiles as "column,row" names, for tests that read like the grid.
function tiles(mask: TileMask): string[] {
  return mask.rects().flatMap((rect) => {
    const names: string[] = [];
    const row = Math.floor(rect.y / mask.tile);
    for (let x = rect.x; x < rect.x + rect.width; x += mask.tile) names.push(`${Math.floor(x / mask.tile)},${row}`);
    return names;
  });
}

describe("TileMask", () => {
  it.each([
    { what: "inside one tile", rect: [5, 5, 10, 10], marked: ["0,0"] },
    { what: "across a tile's edge", rect: [30, 5, 4, 4], marked: ["0,0", "1,0"] },
    { what: "over four tiles", rect: [20, 20, 20, 20], marked: ["0,0", "1,0", "0,1", "1,1"] },
    { what: "partly outside the canvas", rect: [-10, 90, 20, 40], marked: ["0,2", "0,3"] },
    { what: "wholly outside the canvas", rect: [200, 5, 10, 10], marked: [] },
    { what: "without an area", rect: [5, 5, 0, 10], marked: [] },
    { what: "with a size that is not a number", rect: [5, 5, Number.NaN, 10], marked: [] },
  ])("marks the tiles a rectangle overlaps: $what", ({ rect, marked }) => {
    const mask = new TileMask(128, 128, 32);
    const [x, y, width, height] = rect as [number, number, number, number];
    mask.addRect(x, y, width, height);
    expect(tiles(mask).sort()).toEqual([...marked].sort());
  });

  it("marks the tiles along a diagonal line, not the corners of the box around it", () => {
    const mask = new TileMask(128, 128, 32);
    mask.addSegment(4, 4, 124, 124, 2);
    const marked = tiles(mask);
    for (const diagonal of ["0,0", "1,1", "2,2", "3,3"]) expect(marked).toContain(diagonal);
    expect(marked).not.toContain("3,0");
    expect(marked).not.toContain("0,3");
  });

  it("never skips a tile that a steep line crosses", () => {
    const mask = new TileMask(64, 320, 32);
    mask.addSegment(10, 0, 12, 319, 0.5);
    expect(tiles(mask).sort()).toEqual(Array.from({ length: 10 }, (_, row) => `0,${row}`).sort());
  });

  it("gives each row's neighbouring tiles as one rectangle, cut at the canvas's edge", () => {
    const mask = new TileMask(100, 50, 32);
    mask.addRect(0, 0, 99, 1);
    mask.addRect(40, 40, 1, 1);
    expect(mask.rects()).toEqual([
      { x: 0, y: 0, width: 100, height: 32 },
      { x: 32, y: 32, width: 32, height: 18 },
    ]);
    expect(mask.coverage).toBeCloseTo(5 / 8);
  });

  it("joins another mask of the same grid, and marks everything for one of another grid", () => {
    const first = new TileMask(128, 128, 32);
    first.addRect(0, 0, 1, 1);
    const second = new TileMask(128, 128, 32);
    second.addRect(100, 100, 1, 1);
    second.addMask(first);
    expect(tiles(second).sort()).toEqual(["0,0", "3,3"]);
    expect(second.coverage).toBe(2 / 16);

    const resized = new TileMask(256, 128, 32);
    resized.addMask(first);
    expect(resized.coverage).toBe(1);
  });

  it("counts a canvas without tiles as wholly covered", () => {
    expect(new TileMask(0, 0).coverage).toBe(1);
  });
});
