import { useEffect, type RefObject } from "react";
import { artClock } from "./artClock";

/** How far into a swell `now` (page clock, ms) is, 0 at rest and 1 at its height, eased at both ends. */
export function swellAt(now: number, periodMs: number): number {
  const phase = (((now % periodMs) + periodMs) % periodMs) / periodMs;
  return (1 - Math.cos(phase * 2 * Math.PI)) / 2;
}

// Moves an element by the art's clock, through its own style: a CSS animation would have the
// window composited at the display's rate, and a React state would re-render its tree at every
// step. Under reduced motion it is shown at rest and stays.
export function useBreathing(
  ref: RefObject<HTMLElement | null>,
  show: (element: HTMLElement, now: number) => void,
): void {
  useEffect(() => {
    const element = ref.current;
    if (!element) return;
    if (window.matchMedia?.("(prefers-reduced-motion: reduce)").matches) return show(element, 0);
    show(element, performance.now());
    return artClock().subscribe((now) => show(element, now));
  }, [ref, show]);
}
