import { describe, expect, it } from "vitest";
import { PARTICLE_VARIANTS, layoutParticles, particleCount, pulseChance, stepParticles } from "./particles";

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

  // The art's frame rate is a choice of cost, not of look: the same seconds move the particles
  // about as far and start as many pulses, in frames of any rate the clock draws at.
  it.each([15, 10, 6, 4])("moves at %s frames a second as it does at thirty", (rate) => {
    const atThirty = layoutParticles(PARTICLE_VARIANTS.panel, 2000, 2000);
    const atRate = layoutParticles(PARTICLE_VARIANTS.panel, 2000, 2000);
    for (let i = 0; i < 30 * 2; i++) stepParticles(atThirty, 1 / 30, 2000, 2000, null);
    for (let i = 0; i < rate * 2; i++) stepParticles(atRate, 1 / rate, 2000, 2000, null);
    atRate.forEach((p, i) => {
      const q = atThirty[i]!;
      expect(Math.hypot(p.x - q.x, p.y - q.y)).toBeLessThan(0.5);
      expect(Math.hypot(p.vx, p.vy)).toBeCloseTo(Math.hypot(q.vx, q.vy), 2);
    });
    expect(pulseChance(1 / rate) * rate).toBeCloseTo(pulseChance(1 / 30) * 30, 9);
  });
});
