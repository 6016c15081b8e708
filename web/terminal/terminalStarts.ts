// The page's one queue of terminal start-ups (see `StartQueue`).

import { StartQueue } from "./startQueue";

/**
 * How long a start-up step waits for a frame before it runs anyway. Long, so that a slow frame
 * on a busy machine is waited for rather than overtaken; a hidden page, which draws no frames,
 * does not wait at all.
 */
const START_FRAME_WAIT_MS = 1_000;

/**
 * Steps of a frame that took less than this leave room for the next one in the same frame: a
 * shell's start takes a few milliseconds, a terminal's opening tens to hundreds.
 */
const START_FRAME_BUDGET_MS = 8;

export const terminalStarts = new StartQueue(
  {
    setTimeout: (run, ms) => globalThis.setTimeout(run, ms),
    clearTimeout: (handle) => globalThis.clearTimeout(handle as ReturnType<typeof setTimeout>),
    requestFrame: (run) =>
      document.hidden ? { timer: globalThis.setTimeout(run, 0) } : globalThis.requestAnimationFrame(() => run()),
    cancelFrame: (handle) => {
      if (typeof handle === "number") globalThis.cancelAnimationFrame(handle);
      else globalThis.clearTimeout((handle as { timer: ReturnType<typeof setTimeout> }).timer);
    },
  },
  START_FRAME_WAIT_MS,
  { now: () => performance.now(), ms: START_FRAME_BUDGET_MS },
);
