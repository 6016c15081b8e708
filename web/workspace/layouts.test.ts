import { describe, expect, it } from "vitest";
import { LAYOUTS, gridStyle, layoutById, layoutByPaneCount, nextLargerLayout, smallestLayoutFor } from "./layouts";

describe("layouts", () => {
  it("lists the nine grids in picker order", () => {
    expect(LAYOUTS.map((l) => `${l.id}:${l.panes}:${l.cols}x${l.rows}`)).toEqual([
      "single:1:1x1",
      "split:2:2x1",
      "quad:4:2x2",
      "six:6:3x2",
      "eight:8:4x2",
      "ten:10:5x2",
      "twelve:12:4x3",
      "fourteen:14:7x2",
      "sixteen:16:4x4",
    ]);
    for (const layout of LAYOUTS) expect(layout.cols * layout.rows).toBe(layout.panes);
  });

  it.each([
    ["quad", "six"],
    ["nope", "split"],
    ["fourteen", "sixteen"],
    ["sixteen", undefined],
  ])("the next larger layout of %s is %s", (id, next) => {
    expect(nextLargerLayout(id)?.id).toBe(next);
  });

  it("finds layouts by pane count and reads unknown ids as single", () => {
    expect([1, 2, 4, 6, 8, 10, 12].map((n) => layoutByPaneCount(n)?.id)).toEqual([
      "single",
      "split",
      "quad",
      "six",
      "eight",
      "ten",
      "twelve",
    ]);
    expect(layoutByPaneCount(3)).toBeUndefined();
    expect([5, 3, 1].map((n) => smallestLayoutFor(n).id)).toEqual(["six", "quad", "single"]);
    expect(layoutById("nope").id).toBe("single");
  });

  it("draws equal columns that may shrink to nothing, with rows of at least 230 px", () => {
    expect(gridStyle(layoutById("fourteen"))).toEqual({
      display: "grid",
      gridTemplateColumns: "repeat(7, minmax(0, 1fr))",
      gridAutoRows: "minmax(230px, 1fr)",
      gap: "8px",
    });
  });
});
