// The blinking cursor, flipped at the art's frames. The terminal's own blink is an endless CSS
// animation, and while one runs the engine composites the whole window at the display's rate:
// under software rendering that was most of what an idle, focused pane cost. Flipped at frames
// the window draws anyway for its art, the blink costs next to nothing.

import { artClock, type ArtDraw, type NextChange } from "../art/artClock";

/** Half of the blink: the cursor shows for this long, then hides for as long. */
export const CURSOR_BLINK_MS = 500;
/** On the terminal's element: its cursor blinks by the clock, not by its CSS animation. */
export const BLINK_BY_CLOCK_CLASS = "qx-blink-by-clock";
/** On the terminal's element while the blinking cursor is in its dark half. */
export const CURSOR_DARK_CLASS = "qx-cursor-dark";

export interface BlinkClock {
  subscribeStepped(draw: ArtDraw, nextChange: NextChange): () => void;
}

/** Whether the blinking cursor shows at `now` (page clock, ms). */
export function cursorShownAt(now: number): boolean {
  return Math.floor(now / CURSOR_BLINK_MS) % 2 === 0;
}

/** When the blinking cursor next shows or hides after `now` (page clock, ms). */
export function nextCursorFlip(now: number): number {
  return (Math.floor(now / CURSOR_BLINK_MS) + 1) * CURSOR_BLINK_MS;
}

/** Blinks the cursor of the terminal in `element` by `clock`; returns the stop. */
export function blinkByClock(element: HTMLElement, clock: BlinkClock = artClock()): () => void {
  element.classList.add(BLINK_BY_CLOCK_CLASS);
  let shown = true;
  const unsubscribe = clock.subscribeStepped((now) => {
    const next = cursorShownAt(now);
    if (next === shown) return;
    shown = next;
    element.classList.toggle(CURSOR_DARK_CLASS, !shown);
  }, nextCursorFlip);
  return () => {
    unsubscribe();
    element.classList.remove(BLINK_BY_CLOCK_CLASS, CURSOR_DARK_CLASS);
  };
}
