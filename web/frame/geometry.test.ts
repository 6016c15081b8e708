import { describe, expect, it } from "vitest";
import { menuPlacement, popoverShift } from "./geometry";

const view = { width: 1000, height: 800 };

describe("popoverShift", () => {
  it.each([
    ["inside", { left: 100, top: 100, right: 400, bottom: 300 }, { x: 0, y: 0 }],
    ["over the right and bottom edges", { left: 800, top: 700, right: 1100, bottom: 900 }, { x: -108, y: -108 }],
    ["over the left and top edges", { left: -20, top: 2, right: 200, bottom: 100 }, { x: 28, y: 6 }],
    ["wider than the window: the left edge wins", { left: 0, top: 10, right: 1200, bottom: 100 }, { x: 8, y: 0 }],
  ])("%s", (_name, box, shift) => {
    expect(popoverShift(box, view)).toEqual(shift);
  });
});

describe("menuPlacement", () => {
  it("opens below the anchor, or upwards near the window's bottom", () => {
    expect(menuPlacement({ left: 50, bottom: 300 }, view, 176)).toEqual({ left: 50, top: 304 });
    expect(menuPlacement({ left: 50, bottom: 750 }, view, 176)).toEqual({ left: 50, bottom: 72 });
  });

  it.each([
    ["near the right edge", 900, 816],
    ["past the right edge", 1040, 816],
    ["past the left edge", -30, 8],
  ])("keeps a menu opened %s 8 px inside the window", (_name, left, placed) => {
    expect(menuPlacement({ left, bottom: 300 }, view, 176)).toEqual({ left: placed, top: 304 });
    expect(menuPlacement({ left, bottom: 750 }, view, 176)).toEqual({ left: placed, bottom: 72 });
  });
});
