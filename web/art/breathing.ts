import { useEffect, type RefObject } from "react";
import { artClock } from "./artClock";

/** How far into its period `now` (page clock, ms) is, from 0 up to 1, before the clock's zero too. */
function phaseAt(now: number, periodMs: number): number {
  return (((now % periodMs) + periodMs) % periodMs) / periodMs;
}

/** How far into a swell `now` (page clock, ms) is, 0 at rest and 1 at its height, eased at both ends. */
export function swellAt(now: number, periodMs: number): number {
  return (1 - Math.cos(phaseAt(now, periodMs) * 2 * Math.PI)) / 2;
}

/** Whether an element can be seen: it has a size, lies in the window and is neither hidden nor transparent. */
export function isSeen(element: Element): boolean {
  const box = element.getBoundingClientRect();
  if (box.width < 1 || box.height < 1) return false;
  if (box.right <= 0 || box.bottom <= 0 || box.left >= window.innerWidth || box.top >= window.innerHeight) return false;
  return element.checkVisibility?.({ opacityProperty: true, visibilityProperty: true }) ?? true;
}

// Moves an element by the art's clock, through its own style: a CSS animation would have the
// window composited at the display's rate, and a React state would re-render its tree at every
// step. Under reduced motion it is shown at rest and stays; while `moving` is false it is shown
// at rest and the clock is left alone.
export function useBreathing(
  ref: RefObject<HTMLElement | null>,
  show: (element: HTMLElement, now: number) => void,
  moving = true,
): void {
  useEffect(() => {
    const element = ref.current;
    if (!element) return;
    if (!moving || window.matchMedia?.("(prefers-reduced-motion: reduce)").matches) return show(element, 0);
    show(element, performance.now());
    return artClock().subscribe(
      (now) => show(element, now),
      () => isSeen(element),
    );
  }, [ref, show, moving]);
}

/** One turn of a spinner, in ms. */
export const SPIN_PERIOD_MS = 1_000;
/** One pulse of a status dot: it fades to half and back in this time. */
export const PULSE_PERIOD_MS = 2_000;

/** A spinner's turn at `now` (page clock, ms), in degrees. */
export function spinAngle(now: number): number {
  return phaseAt(now, SPIN_PERIOD_MS) * 360;
}

/** A pulsing dot's opacity at `now` (page clock, ms): 1 at rest, 0.5 at the pulse's depth. */
export function pulseOpacity(now: number): number {
  return 1 - 0.5 * swellAt(now, PULSE_PERIOD_MS);
}

export function showSpin(element: HTMLElement, now: number): void {
  element.style.transform = `rotate(${spinAngle(now).toFixed(1)}deg)`;
}

export function showPulse(element: HTMLElement, now: number): void {
  element.style.opacity = pulseOpacity(now).toFixed(3);
}
