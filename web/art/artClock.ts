// One clock for every moving picture of the page. Under a software compositor each frame in
// which anything on the page changes costs a composite of the whole window, whatever the size of
// the change, so the pictures draw together in one frame, a few times a second, and between
// their frames the page asks for no frame at all (a waiting animation-frame loop would wake the
// page's rendering at the display's rate for nothing).

import { watchArtMotion } from "./artMotion";

/** How often the ambient art moves: slow drifts look the same at this rate as at thirty. */
export const ART_FRAMES_PER_SECOND = 15;

/**
 * How often it moves while it gives way to a terminal flooding the page with output: every art
 * frame composites the whole window again, which the terminal's own frames then wait behind.
 */
export const ART_FRAMES_PER_SECOND_GIVING_WAY = 3;

/**
 * Called at each frame of the art with the page clock (ms) and the seconds since the previous
 * frame (0 on the first frame after the art starts moving, which must not jump).
 */
export type ArtDraw = (now: number, seconds: number) => void;

export interface ArtClockDeps {
  setTimeout(run: () => void, ms: number): unknown;
  clearTimeout(handle: unknown): void;
  requestFrame(run: () => void): unknown;
  cancelFrame(handle: unknown): void;
  now(): number;
  /** Calls back with whether the art may move, now and at every change; returns a stop. */
  watch(onChange: (moving: boolean) => void): () => void;
}

function browserDeps(): ArtClockDeps {
  return {
    setTimeout: (run, ms) => globalThis.setTimeout(run, ms),
    clearTimeout: (handle) => globalThis.clearTimeout(handle as ReturnType<typeof setTimeout>),
    requestFrame: (run) => globalThis.requestAnimationFrame(() => run()),
    cancelFrame: (handle) => globalThis.cancelAnimationFrame(handle as number),
    now: () => performance.now(),
    watch: (onChange) => watchArtMotion(onChange),
  };
}

export class ArtClock {
  private readonly draws = new Set<ArtDraw>();
  private readonly interval: number;
  private readonly givingWayInterval: number;
  private givingWayUntil = -Infinity;
  private stopWatching: (() => void) | null = null;
  private moving = false;
  private timer: unknown = null;
  private frame: unknown = null;
  private lastFrame: number | null = null;

  constructor(
    private readonly deps: ArtClockDeps,
    framesPerSecond = ART_FRAMES_PER_SECOND,
    givingWayFramesPerSecond = ART_FRAMES_PER_SECOND_GIVING_WAY,
  ) {
    this.interval = 1000 / framesPerSecond;
    this.givingWayInterval = 1000 / givingWayFramesPerSecond;
  }

  /** Something weightier keeps the page busy until `until` (the page clock, ms): the art slows meanwhile. */
  giveWayUntil(until: number): void {
    if (until > this.givingWayUntil) this.givingWayUntil = until;
  }

  /** Draws `draw` at every frame while the art may move; returns the unsubscription. */
  subscribe(draw: ArtDraw): () => void {
    this.draws.add(draw);
    if (this.stopWatching === null) this.stopWatching = this.deps.watch((moving) => this.setMoving(moving));
    return () => {
      if (!this.draws.delete(draw) || this.draws.size > 0) return;
      this.stopWatching?.();
      this.stopWatching = null;
      this.setMoving(false);
    };
  }

  private setMoving(moving: boolean): void {
    if (moving === this.moving) return;
    this.moving = moving;
    if (moving) {
      this.lastFrame = null;
      this.schedule(0);
      return;
    }
    if (this.timer !== null) this.deps.clearTimeout(this.timer);
    if (this.frame !== null) this.deps.cancelFrame(this.frame);
    this.timer = null;
    this.frame = null;
  }

  private schedule(delay: number): void {
    this.timer = this.deps.setTimeout(() => {
      this.timer = null;
      this.frame = this.deps.requestFrame(() => this.run());
    }, delay);
  }

  private run(): void {
    this.frame = null;
    if (!this.moving) return;
    const now = this.deps.now();
    const seconds = this.lastFrame === null ? 0 : (now - this.lastFrame) / 1000;
    this.lastFrame = now;
    for (const draw of [...this.draws]) draw(now, seconds);
    // The next frame is due one interval after this one began, whatever the drawing took.
    const interval = now < this.givingWayUntil ? this.givingWayInterval : this.interval;
    this.schedule(Math.max(0, interval - (this.deps.now() - now)));
  }
}

let pageClock: ArtClock | null = null;

/** The page's own clock, made at the first use. */
export function artClock(): ArtClock {
  pageClock ??= new ArtClock(browserDeps());
  return pageClock;
}
