import { describe, expect, it } from "vitest";
import { artMayMove, UNFOCUSED_GRACE_MS } from "./artMotion";

describe("artMayMove", () => {
  it.each([
    [{ visible: true, focused: true, unfocusedAt: 0 }, 60_000, true],
    [{ visible: true, focused: false, unfocusedAt: 10_000 }, 10_000 + UNFOCUSED_GRACE_MS - 1, true],
    [{ visible: true, focused: false, unfocusedAt: 10_000 }, 10_000 + UNFOCUSED_GRACE_MS, false],
    [{ visible: false, focused: true, unfocusedAt: 0 }, 1, false],
    [{ visible: false, focused: false, unfocusedAt: 0 }, 1, false],
  ])("%j at %s: %s", (attention, now, expected) => {
    expect(artMayMove(attention, now)).toBe(expected);
  });
});
