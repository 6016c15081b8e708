import { useEffect, useRef } from "react";
import {
  LINK_DISTANCE,
  PARTICLE_VARIANTS,
  PULSE_LINK_DISTANCE,
  MAX_CATCH_UP_SECONDS,
  hash,
  layoutParticles,
  pulseChance,
  stepParticles,
  type Particle,
  type ParticleVariant,
} from "./particles";
import { artClock } from "./artClock";
import { isSeen } from "./breathing";
import { TileMask } from "./tileMask";

interface Pulse {
  a: number;
  b: number;
  progress: number;
}

function readColors() {
  const style = getComputedStyle(document.documentElement);
  return {
    dot: style.getPropertyValue("--qx-text-2").trim() || "#7d8590",
    pulse: style.getPropertyValue("--qx-accent-orange").trim() || "#ff6b35",
  };
}

// A glowing dot drawn once into a small canvas: blitting it is far cheaper than a shadow blur
// per dot, which software-rendered canvases redo pixel by pixel every frame.
function dotSprite(color: string, radius: number, glow: number, ratio: number): HTMLCanvasElement {
  const half = Math.ceil(radius + glow * 2);
  const sprite = document.createElement("canvas");
  sprite.width = sprite.height = Math.max(1, Math.round(half * 2 * ratio));
  const g = sprite.getContext("2d");
  if (g) {
    g.setTransform(ratio, 0, 0, ratio, 0, 0);
    g.shadowBlur = glow;
    g.shadowColor = color;
    g.fillStyle = color;
    g.beginPath();
    g.arc(half, half, radius, 0, Math.PI * 2);
    g.fill();
  }
  return sprite;
}

// The glows drift over minutes: they are redrawn less often than the particles.
const GLOW_INTERVAL_MS = 500;
const LINE_ALPHA_BANDS = 8;
// How far a link's stroke and its smoothing reach beside its line, in CSS pixels.
const LINK_PAD = 2;
// Above this share of the canvas, one clear and redraw of all of it costs less than clipping.
const FULL_REDRAW_COVERAGE = 0.5;

interface Link {
  a: Particle;
  b: Particle;
  band: number;
}

// A canvas of drifting, linked particles over a canvas of soft glows, filling its container and
// ignoring the pointer. Each frame redraws only the tiles its dots and links touched then and
// touch now; the glows, which drift over minutes, have a canvas of their own at a quarter of the
// resolution, redrawn twice a second and scaled up by the page.
export function ParticleField({ variant = "hero", className = "" }: { variant?: ParticleVariant; className?: string }) {
  const canvasRef = useRef<HTMLCanvasElement | null>(null);
  const glowRef = useRef<HTMLCanvasElement | null>(null);

  useEffect(() => {
    const canvas = canvasRef.current;
    const glowCanvas = glowRef.current;
    const ctx = canvas?.getContext("2d");
    if (!canvas || !glowCanvas || !ctx) return;
    const glowLayer: HTMLCanvasElement = glowCanvas;
    const spec = PARTICLE_VARIANTS[variant];
    const reduced = window.matchMedia?.("(prefers-reduced-motion: reduce)").matches ?? false;
    let width = 0;
    let height = 0;
    let particles: Particle[] = [];
    let pulses: Pulse[] = [];
    let colors = readColors();
    let cursor: { x: number; y: number } | null = null;
    const animates = !reduced && spec.particles;
    let ratio = 1;
    let sprites = { dot: dotSprite(colors.dot, 1.7, spec.dotGlow, 1), pulse: dotSprite(colors.pulse, 2.1, 8, 1) };
    let glowDrawnAt = -Infinity;
    // The tiles the last frame drew on; null when the next frame must redraw the whole canvas.
    let drawn: TileMask | null = null;

    function remakeSprites() {
      sprites = { dot: dotSprite(colors.dot, 1.7, spec.dotGlow, ratio), pulse: dotSprite(colors.pulse, 2.1, 8, ratio) };
      glowDrawnAt = -Infinity;
      drawn = null;
    }

    // The three radial glows, at a quarter of the resolution (they are soft).
    function drawGlows(time: number) {
      const g = glowLayer.getContext("2d");
      if (!g) return;
      const w = Math.max(1, Math.round(width / 4));
      const h = Math.max(1, Math.round(height / 4));
      if (glowLayer.width !== w || glowLayer.height !== h) {
        glowLayer.width = w;
        glowLayer.height = h;
      }
      g.clearRect(0, 0, w, h);
      const big = Math.max(w, h);
      const glows: [number, number, number, number][] = [
        [0.05, 0.75, 0.3 + Math.sin(time * 0.05) * 0.1, 0.25],
        [0.04, 0.6, 0.75, 0.7 + Math.cos(time * 0.04) * 0.1],
        [0.035, 0.9, 0.5 + Math.cos(time * 0.03) * 0.15, 0.95],
      ];
      for (const [alpha, radius, gx, gy] of glows) {
        const gradient = g.createRadialGradient(gx * w, gy * h, 0, gx * w, gy * h, radius * big);
        gradient.addColorStop(0, colors.pulse);
        gradient.addColorStop(1, "rgba(0, 0, 0, 0)");
        g.globalAlpha = alpha;
        g.fillStyle = gradient;
        g.fillRect(0, 0, w, h);
      }
      g.globalAlpha = 1;
    }

    function measure() {
      if (!canvas || !ctx) return;
      const box = canvas.getBoundingClientRect();
      const nextRatio = Math.min(2, window.devicePixelRatio || 1);
      if (Math.round(box.width) === width && Math.round(box.height) === height && nextRatio === ratio) return;
      ratio = nextRatio;
      remakeSprites();
      width = Math.round(box.width);
      height = Math.round(box.height);
      canvas.width = Math.max(1, Math.round(width * ratio));
      canvas.height = Math.max(1, Math.round(height * ratio));
      ctx.setTransform(ratio, 0, 0, ratio, 0, 0);
      particles = layoutParticles(spec, width, height);
      pulses = [];
      drawn = null;
      draw(performance.now() / 1000, 0);
    }

    // `seconds`: how long the frame lasts, 0 for a picture drawn without moving anything.
    function draw(time: number, seconds: number) {
      if (!ctx) return;
      const nowMs = time * 1000;
      if (nowMs - glowDrawnAt >= GLOW_INTERVAL_MS || nowMs < glowDrawnAt) {
        drawGlows(time);
        glowDrawnAt = nowMs;
      }
      // The frame's picture first, and the tiles it touches.
      const touched = new TileMask(width, height);
      const links: Link[] = [];
      for (let i = 0; i < particles.length; i++) {
        const a = particles[i] as Particle;
        for (let j = i + 1; j < particles.length; j++) {
          const b = particles[j] as Particle;
          const distance = Math.hypot(a.x - b.x, a.y - b.y);
          if (distance >= LINK_DISTANCE) continue;
          const weight = 1 - distance / LINK_DISTANCE;
          links.push({ a, b, band: Math.min(LINE_ALPHA_BANDS - 1, Math.floor(weight * LINE_ALPHA_BANDS)) });
          touched.addSegment(a.x, a.y, b.x, b.y, LINK_PAD);
          if (
            !reduced &&
            distance < PULSE_LINK_DISTANCE &&
            weight > 0.4 &&
            pulses.length < spec.pulsesMax &&
            hash(a.x + b.y + time) < pulseChance(seconds)
          ) {
            pulses.push({ a: i, b: j, progress: 0 });
          }
        }
      }
      pulses = pulses.filter((pulse) => pulse.progress <= 1);
      const pulseSize = sprites.pulse.width / ratio;
      const pulseSpots: { x: number; y: number }[] = [];
      for (const pulse of pulses) {
        const a = particles[pulse.a];
        const b = particles[pulse.b];
        if (!a || !b) continue;
        const spot = { x: a.x + (b.x - a.x) * pulse.progress, y: a.y + (b.y - a.y) * pulse.progress };
        pulseSpots.push(spot);
        touched.addRect(spot.x - pulseSize / 2, spot.y - pulseSize / 2, pulseSize, pulseSize);
      }
      const dotSize = sprites.dot.width / ratio;
      for (const p of particles) touched.addRect(p.x - dotSize / 2, p.y - dotSize / 2, dotSize, dotSize);

      // What the last frame drew goes too; the rest of the canvas stays as it is.
      const dirty = new TileMask(width, height);
      dirty.addMask(touched);
      if (drawn) dirty.addMask(drawn);
      const whole = drawn === null || dirty.coverage > FULL_REDRAW_COVERAGE;
      drawn = touched;
      ctx.save();
      if (whole) ctx.clearRect(0, 0, width, height);
      else {
        const clip = new Path2D();
        for (const rect of dirty.rects()) {
          ctx.clearRect(rect.x, rect.y, rect.width, rect.height);
          clip.rect(rect.x, rect.y, rect.width, rect.height);
        }
        ctx.clip(clip);
      }
      ctx.lineWidth = 1;
      ctx.strokeStyle = colors.dot;
      // Links fade with their length; stroking them in a few bands of alpha, one path each,
      // looks the same as one stroke per link and costs a fraction of it.
      const bands: Path2D[] = Array.from({ length: LINE_ALPHA_BANDS }, () => new Path2D());
      for (const { a, b, band } of links) {
        const path = bands[band] as Path2D;
        path.moveTo(a.x, a.y);
        path.lineTo(b.x, b.y);
      }
      bands.forEach((band, index) => {
        ctx.globalAlpha = spec.lineAlpha * ((index + 0.5) / LINE_ALPHA_BANDS);
        ctx.stroke(band);
      });
      ctx.globalAlpha = spec.pulseAlpha;
      for (const spot of pulseSpots) {
        ctx.drawImage(sprites.pulse, spot.x - pulseSize / 2, spot.y - pulseSize / 2, pulseSize, pulseSize);
      }
      ctx.globalAlpha = spec.dotAlpha;
      for (const p of particles) ctx.drawImage(sprites.dot, p.x - dotSize / 2, p.y - dotSize / 2, dotSize, dotSize);
      ctx.restore();
    }

    // The art's clock draws every field of the page in the same frame.
    function tick(now: number, seconds: number) {
      stepParticles(particles, seconds, width, height, spec.followsCursor ? cursor : null);
      for (const pulse of pulses) pulse.progress += Math.min(MAX_CATCH_UP_SECONDS, seconds) * 1.6;
      draw(now / 1000, seconds);
    }

    // Nobody sees the field while its view is hidden, its panel closed or its layer made
    // invisible: then it does not draw, and costs the window no composite.
    const seen = () => isSeen(canvas);

    const resize = new ResizeObserver(() => measure());
    resize.observe(canvas);
    const timers = [setTimeout(measure, 150), setTimeout(measure, 500)];
    requestAnimationFrame(measure);
    const recolor = new MutationObserver(() => {
      colors = readColors();
      remakeSprites();
      draw(performance.now() / 1000, 0);
    });
    recolor.observe(document.documentElement, { attributes: true, attributeFilter: ["style", "class", "data-theme"] });
    const onMove = (event: PointerEvent) => {
      const box = canvas.getBoundingClientRect();
      const inside =
        event.clientX >= box.left &&
        event.clientX <= box.right &&
        event.clientY >= box.top &&
        event.clientY <= box.bottom;
      cursor = inside ? { x: event.clientX - box.left, y: event.clientY - box.top } : null;
    };
    if (spec.followsCursor) window.addEventListener("pointermove", onMove, { passive: true });
    measure();
    draw(performance.now() / 1000, 0);
    // While it may not move, the last frame stays shown.
    const stopMoving = animates ? artClock().subscribe(tick, seen) : () => {};

    return () => {
      stopMoving();
      timers.forEach(clearTimeout);
      resize.disconnect();
      recolor.disconnect();
      window.removeEventListener("pointermove", onMove);
    };
  }, [variant]);

  // The canvases lie over each other in the element, which the caller places.
  const placed = /\b(absolute|fixed|relative|sticky)\b/.test(className);
  const layer = "pointer-events-none absolute inset-0 block h-full w-full";
  return (
    <div aria-hidden="true" className={`pointer-events-none ${placed ? "" : "relative h-full w-full "}${className}`}>
      <canvas ref={glowRef} className={layer} />
      <canvas ref={canvasRef} className={layer} />
    </div>
  );
}
