import { useEffect, useRef } from "react";
import { LINK_DISTANCE, PARTICLE_VARIANTS, PULSE_LINK_DISTANCE, hash, layoutParticles, stepParticles, type Particle, type ParticleVariant } from "./particles";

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
    let frame = 0;
    let last = performance.now();
    let stopped = false;

    function measure() {
      if (!canvas || !ctx) return;
      const box = canvas.getBoundingClientRect();
      const ratio = Math.min(2, window.devicePixelRatio || 1);
      if (Math.round(box.width) === width && Math.round(box.height) === height) return;
      width = Math.round(box.width);
      height = Math.round(box.height);
      canvas.width = Math.max(1, Math.round(width * ratio));
      canvas.height = Math.max(1, Math.round(height * ratio));
      ctx.setTransform(ratio, 0, 0, ratio, 0, 0);
      particles = layoutParticles(spec, width, height);
      pulses = [];
      if (reduced) draw(performance.now() / 1000);
    }

    function draw(time: number) {
      if (!ctx) return;
      ctx.clearRect(0, 0, width, height);
      const big = Math.max(width, height);
      const glows: [number, number, number, number][] = [
        [0.05, 0.75, 0.3 + Math.sin(time * 0.05) * 0.1, 0.25],
        [0.04, 0.6, 0.75, 0.7 + Math.cos(time * 0.04) * 0.1],
        [0.035, 0.9, 0.5 + Math.cos(time * 0.03) * 0.15, 0.95],
      ];
      for (const [alpha, radius, gx, gy] of glows) {
        const gradient = ctx.createRadialGradient(gx * width, gy * height, 0, gx * width, gy * height, radius * big);
        gradient.addColorStop(0, colors.pulse);
        gradient.addColorStop(1, "rgba(0, 0, 0, 0)");
        ctx.globalAlpha = alpha;
        ctx.fillStyle = gradient;
        ctx.fillRect(0, 0, width, height);
      }
      ctx.lineWidth = 1;
      ctx.strokeStyle = colors.dot;
      for (let i = 0; i < particles.length; i++) {
        const a = particles[i] as Particle;
        for (let j = i + 1; j < particles.length; j++) {
          const b = particles[j] as Particle;
          const distance = Math.hypot(a.x - b.x, a.y - b.y);
          if (distance >= LINK_DISTANCE) continue;
          const weight = 1 - distance / LINK_DISTANCE;
          ctx.globalAlpha = spec.lineAlpha * weight;
          ctx.beginPath();
          ctx.moveTo(a.x, a.y);
          ctx.lineTo(b.x, b.y);
          ctx.stroke();
          if (!reduced && distance < PULSE_LINK_DISTANCE && weight > 0.4 && pulses.length < spec.pulsesMax && hash(a.x + b.y + time) < 0.02) {
            pulses.push({ a: i, b: j, progress: 0 });
          }
        }
      }
      pulses = pulses.filter((pulse) => pulse.progress <= 1);
      for (const pulse of pulses) {
        const a = particles[pulse.a];
        const b = particles[pulse.b];
        if (!a || !b) continue;
        const x = a.x + (b.x - a.x) * pulse.progress;
        const y = a.y + (b.y - a.y) * pulse.progress;
        ctx.shadowBlur = 8;
        ctx.shadowColor = colors.pulse;
        ctx.globalAlpha = spec.pulseAlpha;
        ctx.fillStyle = colors.pulse;
        ctx.beginPath();
        ctx.arc(x, y, 2.1, 0, Math.PI * 2);
        ctx.fill();
      }
      ctx.shadowBlur = spec.dotGlow;
      ctx.shadowColor = colors.dot;
      ctx.globalAlpha = spec.dotAlpha;
      ctx.fillStyle = colors.dot;
      for (const p of particles) {
        ctx.beginPath();
        ctx.arc(p.x, p.y, 1.7, 0, Math.PI * 2);
        ctx.fill();
      }
      ctx.shadowBlur = 0;
      ctx.globalAlpha = 1;
    }

    function tick(now: number) {
      if (stopped) return;
      const seconds = (now - last) / 1000;
      last = now;
      if (!document.hidden) {
        stepParticles(particles, seconds, width, height, spec.followsCursor ? cursor : null);
        for (const pulse of pulses) pulse.progress += Math.min(0.05, seconds) * 1.6;
        draw(now / 1000);
      }
      frame = requestAnimationFrame(tick);
    }

    const resize = new ResizeObserver(() => measure());
    resize.observe(canvas);
    const timers = [setTimeout(measure, 150), setTimeout(measure, 500)];
    requestAnimationFrame(measure);
    const recolor = new MutationObserver(() => {
      colors = readColors();
      if (reduced) draw(performance.now() / 1000);
    });
    recolor.observe(document.documentElement, { attributes: true, attributeFilter: ["style", "class", "data-theme"] });
    const onMove = (event: PointerEvent) => {
      const box = canvas.getBoundingClientRect();
      const inside = event.clientX >= box.left && event.clientX <= box.right && event.clientY >= box.top && event.clientY <= box.bottom;
      cursor = inside ? { x: event.clientX - box.left, y: event.clientY - box.top } : null;
    };
    if (spec.followsCursor) window.addEventListener("pointermove", onMove, { passive: true });
    measure();
    if (!reduced && spec.particles) frame = requestAnimationFrame(tick);
    else draw(0);

    return () => {
      stopped = true;
      cancelAnimationFrame(frame);
      timers.forEach(clearTimeout);
      resize.disconnect();
      recolor.disconnect();
      window.removeEventListener("pointermove", onMove);
    };
  }, [variant]);

  return <canvas ref={canvasRef} aria-hidden="true" className={`pointer-events-none block h-full w-full ${className}`} />;
}
