import { useEffect, useRef } from "react";
import {
  LINK_DISTANCE,
  PARTICLE_VARIANTS,
  PULSE_LINK_DISTANCE,
  MAX_STEP_SECONDS,
  hash,
  layoutParticles,
  pulseChance,
  stepParticles,
  type Particle,
  type ParticleVariant,
} from "./particles";
import { artClock } from "./artClock";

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

// A canvas of drifting, linked particles that fills its container and ignores the pointer.
export function ParticleField({ variant = "hero", className = "" }: { variant?: ParticleVariant; className?: string }) {
  const canvasRef = useRef<HTMLCanvasElement | null>(null);

  useEffect(() => {
    const canvas = canvasRef.current;
    const ctx = canvas?.getContext("2d");
    if (!canvas || !ctx) return;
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
    const glowLayer = document.createElement("canvas");
    let glowDrawnAt = -Infinity;

    function remakeSprites() {
      sprites = { dot: dotSprite(colors.dot, 1.7, spec.dotGlow, ratio), pulse: dotSprite(colors.pulse, 2.1, 8, ratio) };
      glowDrawnAt = -Infinity;
    }

    // The three radial glows, kept in a layer of their own at a quarter of the resolution
    // (they are soft) and redrawn only every half second.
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
      draw(performance.now() / 1000, 0);
    }

    // `seconds`: how long the frame lasts, 0 for a picture drawn without moving anything.
    function draw(time: number, seconds: number) {
      if (!ctx) return;
      ctx.clearRect(0, 0, width, height);
      const nowMs = time * 1000;
      if (nowMs - glowDrawnAt >= GLOW_INTERVAL_MS || nowMs < glowDrawnAt) {
        drawGlows(time);
        glowDrawnAt = nowMs;
      }
      ctx.drawImage(glowLayer, 0, 0, width, height);
      ctx.lineWidth = 1;
      ctx.strokeStyle = colors.dot;
      // Links fade with their length; stroking them in a few bands of alpha, one path each,
      // looks the same as one stroke per link and costs a fraction of it.
      const bands: Path2D[] = Array.from({ length: LINE_ALPHA_BANDS }, () => new Path2D());
      for (let i = 0; i < particles.length; i++) {
        const a = particles[i] as Particle;
        for (let j = i + 1; j < particles.length; j++) {
          const b = particles[j] as Particle;
          const distance = Math.hypot(a.x - b.x, a.y - b.y);
          if (distance >= LINK_DISTANCE) continue;
          const weight = 1 - distance / LINK_DISTANCE;
          const band = bands[Math.min(LINE_ALPHA_BANDS - 1, Math.floor(weight * LINE_ALPHA_BANDS))] as Path2D;
          band.moveTo(a.x, a.y);
          band.lineTo(b.x, b.y);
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
      bands.forEach((band, index) => {
        ctx.globalAlpha = spec.lineAlpha * ((index + 0.5) / LINE_ALPHA_BANDS);
        ctx.stroke(band);
      });
      pulses = pulses.filter((pulse) => pulse.progress <= 1);
      for (const pulse of pulses) {
        const a = particles[pulse.a];
        const b = particles[pulse.b];
        if (!a || !b) continue;
        const x = a.x + (b.x - a.x) * pulse.progress;
        const y = a.y + (b.y - a.y) * pulse.progress;
        const size = sprites.pulse.width / ratio;
        ctx.globalAlpha = spec.pulseAlpha;
        ctx.drawImage(sprites.pulse, x - size / 2, y - size / 2, size, size);
      }
      ctx.globalAlpha = spec.dotAlpha;
      const dotSize = sprites.dot.width / ratio;
      for (const p of particles) ctx.drawImage(sprites.dot, p.x - dotSize / 2, p.y - dotSize / 2, dotSize, dotSize);
      ctx.globalAlpha = 1;
    }

    // The art's clock draws every field of the page in the same frame.
    function tick(now: number, seconds: number) {
      stepParticles(particles, seconds, width, height, spec.followsCursor ? cursor : null);
      for (const pulse of pulses) pulse.progress += Math.min(MAX_STEP_SECONDS, seconds) * 1.6;
      draw(now / 1000, seconds);
    }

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
    const stopMoving = animates ? artClock().subscribe(tick) : () => {};

    return () => {
      stopMoving();
      timers.forEach(clearTimeout);
      resize.disconnect();
      recolor.disconnect();
      window.removeEventListener("pointermove", onMove);
    };
  }, [variant]);

  return (
    <canvas ref={canvasRef} aria-hidden="true" className={`pointer-events-none block h-full w-full ${className}`} />
  );
}
