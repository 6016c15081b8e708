import { useRef, type CSSProperties } from "react";
import { swellAt, useBreathing } from "./breathing";

/** One breath of the aura: it swells and falls back in this time. */
export const AURA_PERIOD_MS = 6_000;

/** How the aura looks at `now` (page clock, ms): faint and small, then brighter and larger. */
export function auraLook(now: number): { opacity: number; scale: number } {
  const swell = swellAt(now, AURA_PERIOD_MS);
  return { opacity: 0.55 + 0.25 * swell, scale: 1 + 0.12 * swell };
}

function show(element: HTMLElement, now: number): void {
  const { opacity, scale } = auraLook(now);
  element.style.opacity = opacity.toFixed(3);
  element.style.transform = `scale(${scale.toFixed(4)})`;
}

// A soft glow behind an icon that breathes, in the frames the art's clock draws anyway.
export function BreathingAura({ className = "", style }: { className?: string; style?: CSSProperties }) {
  const ref = useRef<HTMLDivElement | null>(null);
  useBreathing(ref, show);
  return <div ref={ref} aria-hidden="true" className={`qx-aura ${className}`} style={style} />;
}
