import { describe, expect, it } from "vitest";
import { clampWidgetPosition, defaultWidgetPosition, levelBarHeights } from "./widgetPlacement";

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
      { x: 744, y: 548 },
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
    expect(defaultWidgetPosition({ width: 800, height: 601 })).toEqual({ x: 8, y: 275 });
  });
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
