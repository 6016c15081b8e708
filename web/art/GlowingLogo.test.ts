import { describe, expect, it } from "vitest";
import { LOGO_GLOW_PERIOD_MS, logoGlowShadow } from "./GlowingLogo";

const shadow = (parts: [number, number][]) =>
  parts
    .map(
      ([blur, share]) =>
        `0 0 ${blur.toFixed(1)}px color-mix(in srgb, var(--qx-accent-orange) ${share.toFixed(1)}%, transparent)`,
    )
    .join(", ");

describe("the logo's glow", () => {
  it.each([
    {
      at: 0,
      parts: [
        [12, 45],
        [28, 28],
        [60, 16],
      ] as [number, number][],
    },
    {
      at: LOGO_GLOW_PERIOD_MS / 2,
      parts: [
        [16, 60],
        [40, 40],
        [88, 24],
      ] as [number, number][],
    },
    {
      at: LOGO_GLOW_PERIOD_MS,
      parts: [
        [12, 45],
        [28, 28],
        [60, 16],
      ] as [number, number][],
    },
    {
      at: 3 * LOGO_GLOW_PERIOD_MS + LOGO_GLOW_PERIOD_MS / 4,
      parts: [
        [14, 52.5],
        [34, 34],
        [74, 20],
      ] as [number, number][],
    },
  ])("rests, swells and falls back over its period (at $at ms)", ({ at, parts }) => {
    expect(logoGlowShadow(at)).toBe(shadow(parts));
  });
});
