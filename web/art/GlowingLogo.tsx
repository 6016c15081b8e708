import { useRef } from "react";
import { swellAt, useBreathing } from "./breathing";

/** One breath of the logo's glow. */
export const LOGO_GLOW_PERIOD_MS = 5_500;

// The glow's three shadows at rest and at the height of a breath: blur in px, accent share in %.
const REST = [
  [12, 45],
  [28, 28],
  [60, 16],
] as const;
const HEIGHT = [
  [16, 60],
  [40, 40],
  [88, 24],
] as const;

/** The logo's text-shadow at `now` (page clock, ms). */
export function logoGlowShadow(now: number): string {
  const swell = swellAt(now, LOGO_GLOW_PERIOD_MS);
  return REST.map(([blur, share], i) => {
    const [topBlur, topShare] = HEIGHT[i]!;
    const b = blur + (topBlur - blur) * swell;
    const s = share + (topShare - share) * swell;
    return `0 0 ${b.toFixed(1)}px color-mix(in srgb, var(--qx-accent-orange) ${s.toFixed(1)}%, transparent)`;
  }).join(", ");
}

function show(element: HTMLElement, now: number): void {
  element.style.textShadow = logoGlowShadow(now);
}

// The product's name set large, its glow breathing by the art's clock.
export function GlowingLogo({ className = "", children }: { className?: string; children: string }) {
  const ref = useRef<HTMLHeadingElement | null>(null);
  useBreathing(ref, show);
  return (
    <h1 ref={ref} className={className}>
      {children}
    </h1>
  );
}
