import { useEffect, useRef, type CSSProperties } from "react";
import { artClock } from "./artClock";

/** One breath of the aura: it swells and falls back in this time. */
export const AURA_PERIOD_MS = 6_000;

/** How the aura looks at `now` (page clock, ms): faint and small, then brighter and larger. */
export function auraLook(now: number): { opacity: number; scale: number } {
  const phase = (((now % AURA_PERIOD_MS) + AURA_PERIOD_MS) % AURA_PERIOD_MS) / AURA_PERIOD_MS;
  // Eased in and out at both ends of the swell.
  const swell = (1 - Math.cos(phase * 2 * Math.PI)) / 2;
  return { opacity: 0.55 + 0.25 * swell, scale: 1 + 0.12 * swell };
}

function show(element: HTMLElement, now: number): void {
  const { opacity, scale } = auraLook(now);
  element.style.opacity = opacity.toFixed(3);
  element.style.transform = `scale(${scale.toFixed(4)})`;
}

// A soft glow behind an icon that breathes. It moves in the frames the art's clock draws anyway,
// by its own element's style: a CSS animation of it would have the window composited at the
// display's rate, and a React state would re-render its tree at every breath.
export function BreathingAura({ className = "", style }: { className?: string; style?: CSSProperties }) {
  const ref = useRef<HTMLDivElement | null>(null);
  useEffect(() => {
    const element = ref.current;
    if (!element) return;
    if (window.matchMedia?.("(prefers-reduced-motion: reduce)").matches) return;
    show(element, performance.now());
    return artClock().subscribe((now) => show(element, now));
  }, []);
  return <div ref={ref} aria-hidden="true" className={`qx-aura ${className}`} style={style} />;
}
