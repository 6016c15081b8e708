import { describe, expect, it } from "vitest";
import { PARTICLE_VARIANTS, layoutParticles, particleCount, stepParticles } from "./particles";

describe("particles", () => {
  it("counts by density within each variant's bounds", () => {
    expect(particleCount(PARTICLE_VARIANTS.hero, 1600, 1000)).toBe(130);
    expect(particleCount(PARTICLE_VARIANTS.hero, 300, 300)).toBe(48);
    expect(particleCount(PARTICLE_VARIANTS.panel, 224, 900)).toBe(14);
    expect(particleCount(PARTICLE_VARIANTS.fog, 1600, 1000)).toBe(0);
  });

  it("lays particles out deterministically inside the area and keeps them moving", () => {
    const first = layoutParticles(PARTICLE_VARIANTS.panel, 400, 900);
    expect(first).toEqual(layoutParticles(PARTICLE_VARIANTS.panel, 400, 900));
    for (const p of first) {
      expect(p.x).toBeGreaterThanOrEqual(0);
      expect(p.x).toBeLessThanOrEqual(400);
    }
    for (let i = 0; i < 500; i++) stepParticles(first, 0.05, 400, 900, null);
    for (const p of first) {
      expect(Math.hypot(p.vx, p.vy)).toBeGreaterThanOrEqual(7 / 60 - 1e-9);
      expect(p.x).toBeGreaterThanOrEqual(-10);
      expect(p.x).toBeLessThanOrEqual(410);
    }
  });
});
