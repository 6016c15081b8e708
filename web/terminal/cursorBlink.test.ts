// @vitest-environment happy-dom
import { describe, expect, it } from "vitest";

import type { ArtDraw } from "../art/artClock";
import {
  BLINK_BY_CLOCK_CLASS,
  CURSOR_BLINK_MS,
  CURSOR_DARK_CLASS,
  blinkByClock,
  cursorShownAt,
  nextCursorFlip,
} from "./cursorBlink";

function fakeClock() {
  const draws = new Set<ArtDraw>();
  return {
    draws,
    subscribeStepped(draw: ArtDraw) {
      draws.add(draw);
      return () => draws.delete(draw);
    },
    tick(now: number) {
      for (const draw of draws) draw(now, 0);
    },
  };
}

describe("the cursor's blink by the art's clock", () => {
  it("darkens the cursor in the second half of each second and lights it in the first, only at the frames it changes", () => {
    const element = document.createElement("div");
    const clock = fakeClock();
    const stop = blinkByClock(element, clock);
    expect(element.classList.contains(BLINK_BY_CLOCK_CLASS)).toBe(true);
    const seen: [number, boolean][] = [];
    const mutations: number[] = [];
    const original = element.classList.toggle.bind(element.classList);
    element.classList.toggle = (name: string, force?: boolean) => {
      mutations.push(1);
      return original(name, force);
    };
    for (const now of [0, 66, 499, 533, 600, 999, 1066, 1500]) {
      clock.tick(now);
      seen.push([now, element.classList.contains(CURSOR_DARK_CLASS)]);
    }
    expect(seen).toEqual([
      [0, false],
      [66, false],
      [499, false],
      [533, true],
      [600, true],
      [999, true],
      [1066, false],
      [1500, true],
    ]);
    expect(mutations.length).toBe(3);
    stop();
    expect(clock.draws.size).toBe(0);
    expect(element.className).toBe("");
  });
});

describe("the cursor's next flip", () => {
  it.each([0, 1, 499, 500, 501, 999.5, 1000, 123_456])(
    "after %s ms comes at the next half second, where the cursor changes",
    (now) => {
      const flip = nextCursorFlip(now);
      expect(flip).toBeGreaterThan(now);
      expect(flip - now).toBeLessThanOrEqual(CURSOR_BLINK_MS);
      expect(cursorShownAt(flip)).not.toBe(cursorShownAt(flip - 0.5));
    },
  );
});
