import { describe, expect, it } from "vitest";
import { clampWidgetPosition, defaultWidgetPosition, levelBarHeights, panelSide } from "./widgetPlacement";

describe("the widget's placement", () => {
  it.each([
    [
      { x: 100, y: 100 },
      { width: 800, height: 600 },
      { x: 100, y: 100 },
    ],
    [
      { x: -20, y: -5 },
      { width: 800, height: 600 },
      { x: 0, y: 0 },
    ],
    [
      { x: 780, y: 590 },
      { width: 800, height: 600 },
      { x: 736, y: 554 },
    ],
    // After the window shrank below the widget's own size.
    [
      { x: 300, y: 300 },
      { width: 40, height: 30 },
      { x: 0, y: 0 },
    ],
  ])("clamps %j inside %j to %j", (position, size, expected) => {
    expect(clampWidgetPosition(position, size)).toEqual(expected);
  });

  it("stands at the left edge, halfway down, by default", () => {
    expect(defaultWidgetPosition({ width: 800, height: 601 })).toEqual({ x: 8, y: 278 });
  });

  it("clamps by the size the widget is drawn at when it is known", () => {
    expect(clampWidgetPosition({ x: 780, y: 590 }, { width: 800, height: 600 }, { width: 70, height: 50 })).toEqual({
      x: 730,
      y: 550,
    });
  });

  it.each([
    // x, widget width, panel width, window width, side
    [8, 64, 140, 1280, "right"],
    [1216, 64, 140, 1280, "left"],
    // Exactly enough room on the right.
    [1068, 64, 140, 1280, "right"],
    [1069, 64, 140, 1280, "left"],
    // A window too narrow for the panel on either side: the side with more room.
    [10, 64, 400, 300, "right"],
    [226, 64, 400, 300, "left"],
  ] as const)(
    "with the widget at x %d (%d wide) a %d wide panel in a %d wide window opens %s",
    (x, w, p, win, side) => {
      expect(panelSide(x, w, p, win)).toBe(side);
    },
  );
});

describe("the level meter's bars", () => {
  it.each([
    [0, [12, 12, 12, 12, 12]],
    [0.1, [16.8, 19.6, 22.4, 19.6, 16.8]],
    [0.5, [84, 98, 100, 98, 84]],
    [1, [100, 100, 100, 100, 100]],
  ])("at level %f are %j percent high", (level, heights) => {
    levelBarHeights(level).forEach((height, i) => expect(height).toBeCloseTo(heights[i]!, 6));
  });
});
