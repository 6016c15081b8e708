// The particle background: layout and motion as plain arithmetic; ParticleField draws it.

export type ParticleVariant = "hero" | "panel" | "fog";

export interface VariantSpec {
  density: number;
  max: number;
  min: number;
  lineAlpha: number;
  dotAlpha: number;
  pulseAlpha: number;
  pulsesMax: number;
  dotGlow: number;
  followsCursor: boolean;
  particles: boolean;
}

export const PARTICLE_VARIANTS: Readonly<Record<ParticleVariant, VariantSpec>> = {
  hero: {
    density: 1 / 9000,
    max: 130,
    min: 48,
    lineAlpha: 0.22,
    dotAlpha: 0.6,
    pulseAlpha: 0.8,
    pulsesMax: 22,
    dotGlow: 6,
    followsCursor: true,
    particles: true,
  },
  panel: {
    density: 1 / 22000,
    max: 46,
    min: 14,
    lineAlpha: 0.12,
    dotAlpha: 0.34,
    pulseAlpha: 0.5,
    pulsesMax: 8,
    dotGlow: 4,
    followsCursor: false,
    particles: true,
  },
  fog: {
    density: 0,
    max: 0,
    min: 0,
    lineAlpha: 0,
    dotAlpha: 0,
    pulseAlpha: 0,
    pulsesMax: 0,
    dotGlow: 0,
    followsCursor: false,
    particles: false,
  },
};

export interface Particle {
  x: number;
  y: number;
  // Pixels per sixtieth of a second.
  vx: number;
  vy: number;
}

export const LINK_DISTANCE = 130;
export const PULSE_LINK_DISTANCE = 78;
const START_SPEED = 14 / 60;
const MIN_SPEED = 7 / 60;
const WRAP_MARGIN = 10;
const CURSOR_REACH = 180;
/** The longest step taken at once; a longer frame is moved in several such steps. */
export const MAX_STEP_SECONDS = 0.1;
/**
 * The most time one frame moves the art on: a frame after a stall, or after the field was out of
 * sight, does not jump over all the time it missed.
 */
export const MAX_CATCH_UP_SECONDS = 0.5;
// The slowing of a particle per thirtieth of a second, the rate the motion was tuned at.
const DAMPING_PER_THIRTIETH = 0.985;
/** The chance of a pulse on a short link per thirtieth of a second. */
const PULSE_CHANCE_PER_THIRTIETH = 0.02;

export function hash(n: number): number {
  const value = Math.sin(n * 127.1 + 311.7) * 43758.5453;
  return value - Math.floor(value);
}

export function particleCount(spec: VariantSpec, width: number, height: number): number {
  if (!spec.particles) return 0;
  return Math.min(spec.max, Math.max(spec.min, Math.round(spec.density * width * height)));
}

export function layoutParticles(spec: VariantSpec, width: number, height: number): Particle[] {
  const count = particleCount(spec, width, height);
  if (count === 0 || width <= 0 || height <= 0) return [];
  const cols = Math.max(1, Math.round(Math.sqrt((count * width) / height)));
  const rows = Math.ceil(count / cols);
  const cellW = width / cols;
  const cellH = height / rows;
  return Array.from({ length: count }, (_, i) => {
    const col = i % cols;
    const row = Math.floor(i / cols);
    const angle = hash(i + 0.5) * Math.PI * 2;
    return {
      x: (col + 0.5 + (hash(i) - 0.5) * 0.8) * cellW,
      y: (row + 0.5 + (hash(i + 1000) - 0.5) * 0.8) * cellH,
      vx: Math.cos(angle) * START_SPEED,
      vy: Math.sin(angle) * START_SPEED,
    };
  });
}

/** The chance that a short link starts a pulse in a frame `seconds` long. */
export function pulseChance(seconds: number): number {
  return PULSE_CHANCE_PER_THIRTIETH * Math.min(MAX_CATCH_UP_SECONDS, Math.max(0, seconds)) * 30;
}

// One frame of motion, `seconds` long (at most MAX_CATCH_UP_SECONDS), in steps of at most
// MAX_STEP_SECONDS. The particles cover about the same ground in a span of time whether it is
// taken in one frame or in several.
export function stepParticles(
  particles: Particle[],
  seconds: number,
  width: number,
  height: number,
  cursor: { x: number; y: number } | null,
): void {
  let left = Math.min(MAX_CATCH_UP_SECONDS, Math.max(0, seconds));
  while (left > 1e-9) {
    const t = Math.min(MAX_STEP_SECONDS, left);
    stepOnce(particles, t, width, height, cursor);
    left -= t;
  }
}

function stepOnce(
  particles: Particle[],
  t: number,
  width: number,
  height: number,
  cursor: { x: number; y: number } | null,
): void {
  const damping = DAMPING_PER_THIRTIETH ** (t * 30);
  for (const p of particles) {
    p.x += p.vx * 60 * t;
    p.y += p.vy * 60 * t;
    if (p.x < -WRAP_MARGIN) p.x = width + WRAP_MARGIN;
    else if (p.x > width + WRAP_MARGIN) p.x = -WRAP_MARGIN;
    if (p.y < -WRAP_MARGIN) p.y = height + WRAP_MARGIN;
    else if (p.y > height + WRAP_MARGIN) p.y = -WRAP_MARGIN;
    if (cursor) {
      const dx = cursor.x - p.x;
      const dy = cursor.y - p.y;
      const distance = Math.hypot(dx, dy);
      if (distance > 1 && distance < CURSOR_REACH) {
        const pull = 16 * (1 - distance / CURSOR_REACH) * t;
        p.vx += (dx / distance) * pull;
        p.vy += (dy / distance) * pull;
      }
    }
    p.vx *= damping;
    p.vy *= damping;
    const speed = Math.hypot(p.vx, p.vy);
    if (speed < MIN_SPEED) {
      if (speed === 0) {
        p.vx = MIN_SPEED;
      } else {
        p.vx *= MIN_SPEED / speed;
        p.vy *= MIN_SPEED / speed;
      }
    }
  }
}
