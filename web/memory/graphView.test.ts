import { describe, expect, it } from "vitest";
import { advancePulse, bobOf, fitTransform, highlightSet, pulseOf, zoomAbout } from "./graphView";

describe("graph view arithmetic", () => {
  it("the wheel zoom keeps the point under the pointer and stops at 0.15 and 4", () => {
    let view = { tx: 10, ty: 20, s: 1 };
    const before = { x: (100 - view.tx) / view.s, y: (50 - view.ty) / view.s };
    view = zoomAbout(view, -200, 100, 50);
    expect(view.s).toBeCloseTo(Math.exp(0.3));
    expect((100 - view.tx) / view.s).toBeCloseTo(before.x);
    expect((50 - view.ty) / view.s).toBeCloseTo(before.y);
    for (let i = 0; i < 50; i++) view = zoomAbout(view, -500, 0, 0);
    expect(view.s).toBe(4);
    for (let i = 0; i < 50; i++) view = zoomAbout(view, 500, 0, 0);
    expect(view.s).toBe(0.15);
  });

  it.each([
    ["no nodes", [], 500, 400, null],
    ["no size yet", [{ x: 0, y: 0 }], 0, 400, null],
    // One point: the box is 40 wide plus the margins, 160; 2.5 caps 500/160.
    ["one node, capped at 2.5", [{ x: 10, y: 20 }], 500, 400, { s: 2.5, tx: 250 - 25, ty: 200 - 50 }],
    [
      "a wide graph",
      [
        { x: 0, y: 0 },
        { x: 880, y: 0 },
      ],
      500,
      400,
      { s: 0.5, tx: 250 - 220, ty: 200 },
    ],
  ])("fit: %s", (_name, points, width, height, expected) => {
    const fit = fitTransform(points, width, height);
    if (expected === null) expect(fit).toBeNull();
    else {
      expect(fit!.s).toBeCloseTo(expected.s);
      expect(fit!.tx).toBeCloseTo(expected.tx);
      expect(fit!.ty).toBeCloseTo(expected.ty);
    }
  });

  it("the highlight is the focus and its neighbours either way", () => {
    const edges = [
      { sourceKey: "a", targetKey: "b" },
      { sourceKey: "c", targetKey: "a" },
      { sourceKey: "c", targetKey: "d" },
    ];
    expect(highlightSet(null, edges)).toBeNull();
    expect([...highlightSet("a", edges)!].sort()).toEqual(["a", "b", "c"]);
  });

  it("bob and pulse values follow the node's and the link's number", () => {
    expect(bobOf(0)).toEqual({ phase: 0, speed: 0.6, amplitude: 1.6 });
    expect(bobOf(1).phase).toBeCloseTo(1.7);
    expect(bobOf(4).phase).toBeCloseTo(6.8 - 2 * Math.PI);
    expect(bobOf(1).speed).toBeCloseTo(0.6 + 0.37 * 0.8);
    expect(pulseOf(4).t).toBeCloseTo(0.08);
    const pulse = { t: 0.99, speed: 0.2 };
    advancePulse(pulse, 0.1);
    expect(pulse.t).toBeCloseTo(0.01);
  });
});
