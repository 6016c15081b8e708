// One clock for every moving picture of the page. Under a software compositor each frame in
// which anything on the page changes costs a composite of the whole window, whatever the size of
// the change, so the pictures draw together in one frame, a few times a second, and between
// their frames the page asks for no frame at all (a waiting animation-frame loop would wake the
// page's rendering at the display's rate for nothing). While only pictures that change in steps
// (the cursor's blink) are drawing, the frames come at their steps alone.

import { watchArtMotion } from "./artMotion";

/** How often the ambient art moves: slow drifts look the same at this rate as at thirty. */
export const ART_FRAMES_PER_SECOND = 15;

/**
 * How often the art moves where the machine composites the window in software (no GPU): there
 * each frame that changes anything costs a composite of the bounding box of all that changed in
 * the frames still in flight, a few milliseconds of the processor even for a small change and
 * tens of them when the art at both sides of the window moves. Six frames a second keep the
 * drift a drift, and fall on the cursor's blink (three frames to each half).
 */
export const ART_FRAMES_PER_SECOND_SOFTWARE = 6;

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

/** When a picture that changes in steps changes next (page clock, ms), given the clock now. */
export type NextChange = (now: number) => number;

/**
 * How often pictures out of sight are looked at again while no moving picture is drawing and
 * the frames come at steps: one coming into sight starts moving within this time.
 */
export const SIGHT_CHECK_MS = 500;

export interface FramePlan {
  /** Which of the pictures that may be out of sight draw in this frame, by their index in `seen`. */
  draws: boolean[];
  /** How long after this frame's start the next is due, in ms. */
  interval: number;
}

/**
 * Which of the pictures that may be out of sight draw in a frame (those seen now), and when the
 * next frame is due. While any of them is seen on a window composited in
 * software, frames come at ART_FRAMES_PER_SECOND_SOFTWARE; else at `framesPerSecond` (the
 * clock's other pictures, a spinner or the cursor's blink, change nothing between their own
 * steps, and those frames cost nothing). While the art gives way, at the slower of the two and
 * `givingWayFramesPerSecond`.
 */
export function planFrame(
  seen: readonly boolean[],
  options: {
    softwareCompositing: boolean;
    givingWay: boolean;
    framesPerSecond?: number;
    givingWayFramesPerSecond?: number;
  },
): FramePlan {
  const draws = [...seen];
  let fps = options.framesPerSecond ?? ART_FRAMES_PER_SECOND;
  if (options.softwareCompositing && draws.includes(true)) fps = Math.min(fps, ART_FRAMES_PER_SECOND_SOFTWARE);
  if (options.givingWay) fps = Math.min(fps, options.givingWayFramesPerSecond ?? ART_FRAMES_PER_SECOND_GIVING_WAY);
  return { draws, interval: 1000 / fps };
}

export interface ArtClockDeps {
  setTimeout(run: () => void, ms: number): unknown;
  clearTimeout(handle: unknown): void;
  requestFrame(run: () => void): unknown;
  cancelFrame(handle: unknown): void;
  now(): number;
  /** Calls back with whether the art may move, now and at every change; returns a stop. */
  watch(onChange: (moving: boolean) => void): () => void;
  /** Whether the window is composited in software (the host says so); false when left out. */
  softwareCompositing?: boolean;
}

/** What the host tells the page before its scripts run: the window is composited without a GPU. */
export function hostCompositesInSoftware(): boolean {
  return (globalThis as { __KORVEL_SOFTWARE_COMPOSITING__?: unknown }).__KORVEL_SOFTWARE_COMPOSITING__ === true;
}

function browserDeps(): ArtClockDeps {
  return {
    setTimeout: (run, ms) => globalThis.setTimeout(run, ms),
    clearTimeout: (handle) => globalThis.clearTimeout(handle as ReturnType<typeof setTimeout>),
    requestFrame: (run) => globalThis.requestAnimationFrame(() => run()),
    cancelFrame: (handle) => globalThis.cancelAnimationFrame(handle as number),
    now: () => performance.now(),
    watch: (onChange) => watchArtMotion(onChange),
    softwareCompositing: hostCompositesInSoftware(),
  };
}

interface Subscriber {
  draw: ArtDraw;
  seen: (() => boolean) | undefined;
  /** Set for a picture that changes in steps: the time of its next step. */
  nextChange: NextChange | undefined;
  /** When it last drew (page clock, ms); null before its first frame since the art began moving. */
  last: number | null;
}

export class ArtClock {
  private readonly draws = new Set<Subscriber>();
  private readonly framesPerSecond: number;
  private readonly givingWayFramesPerSecond: number;
  private givingWayUntil = -Infinity;
  private stopWatching: (() => void) | null = null;
  private moving = false;
  private timer: unknown = null;
  private frame: unknown = null;
  /** Whether the next frame waits for a stepped picture's step (no moving picture drew). */
  private stepping = false;

  constructor(
    private readonly deps: ArtClockDeps,
    framesPerSecond = ART_FRAMES_PER_SECOND,
    givingWayFramesPerSecond = ART_FRAMES_PER_SECOND_GIVING_WAY,
  ) {
    this.framesPerSecond = framesPerSecond;
    this.givingWayFramesPerSecond = givingWayFramesPerSecond;
  }

  /** Something weightier keeps the page busy until `until` (the page clock, ms): the art slows meanwhile. */
  giveWayUntil(until: number): void {
    if (until > this.givingWayUntil) this.givingWayUntil = until;
  }

  /**
   * Draws `draw` at the frames while the art may move; returns the unsubscription. A picture that
   * says whether it is `seen` draws only while it is (see planFrame); one without draws in every
   * frame.
   */
  subscribe(draw: ArtDraw, seen?: () => boolean): () => void {
    return this.add({ draw, seen, nextChange: undefined, last: null });
  }

  /**
   * Draws `draw`, a picture that changes only at its own steps, at the frames while the art may
   * move; `nextChange` tells when its next step is due. While nothing but such pictures draws,
   * the clock asks for a frame at their steps only. Returns the unsubscription.
   */
  subscribeStepped(draw: ArtDraw, nextChange: NextChange): () => void {
    return this.add({ draw, seen: undefined, nextChange, last: null });
  }

  private add(subscriber: Subscriber): () => void {
    this.draws.add(subscriber);
    if (this.stopWatching === null) this.stopWatching = this.deps.watch((moving) => this.setMoving(moving));
    // A moving picture that joins while the clock waits for a step starts moving at once.
    if (this.stepping && !subscriber.nextChange && this.timer !== null) {
      this.deps.clearTimeout(this.timer);
      this.schedule(0);
    }
    return () => {
      if (!this.draws.delete(subscriber) || this.draws.size > 0) return;
      this.stopWatching?.();
      this.stopWatching = null;
      this.setMoving(false);
    };
  }

  private setMoving(moving: boolean): void {
    if (moving === this.moving) return;
    this.moving = moving;
    if (moving) {
      for (const subscriber of this.draws) subscriber.last = null;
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
    const subscribers = [...this.draws];
    const watched = subscribers.filter((s) => s.seen);
    const plan = planFrame(
      watched.map((s) => s.seen?.() ?? true),
      {
        softwareCompositing: this.deps.softwareCompositing ?? false,
        givingWay: now < this.givingWayUntil,
        framesPerSecond: this.framesPerSecond,
        givingWayFramesPerSecond: this.givingWayFramesPerSecond,
      },
    );
    const drawing = new Set(watched.filter((_, i) => plan.draws[i]));
    let movingDrew = false;
    for (const subscriber of subscribers) {
      if (subscriber.seen && !drawing.has(subscriber)) continue;
      // The time since this picture's own last frame: one that was out of sight moves on by what
      // it missed (within what it allows itself to catch up).
      const seconds = subscriber.last === null ? 0 : (now - subscriber.last) / 1000;
      subscriber.last = now;
      subscriber.draw(now, seconds);
      if (!subscriber.nextChange) movingDrew = true;
    }
    // The next frame is due one interval after this one began, whatever the drawing took; with
    // nothing but stepped pictures drawing, at the first of their steps (and soon enough to see
    // a picture come into sight).
    let due = now + plan.interval;
    this.stepping = !movingDrew;
    if (this.stepping) {
      const steps = subscribers.flatMap((s) => (s.nextChange ? [Math.max(s.nextChange(now), now + 1)] : []));
      if (watched.length > 0) steps.push(now + SIGHT_CHECK_MS);
      if (steps.length > 0) due = Math.min(...steps);
    }
    this.schedule(Math.max(0, due - this.deps.now()));
  }
}

let pageClock: ArtClock | null = null;

/** The page's own clock, made at the first use. */
export function artClock(): ArtClock {
  pageClock ??= new ArtClock(browserDeps());
  return pageClock;
}
