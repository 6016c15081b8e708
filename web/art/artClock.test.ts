import { describe, expect, it } from "vitest";
import {
  ART_FRAMES_PER_SECOND,
  ART_FRAMES_PER_SECOND_GIVING_WAY,
  ART_FRAMES_PER_SECOND_SOFTWARE,
  ArtClock,
  SIGHT_CHECK_MS,
  planFrame,
  type ArtClockDeps,
} from "./artClock";

// A page clock of its own: timers and animation frames run only when the test says so.
function fakePage({ softwareCompositing = false } = {}) {
  let now = 0;
  let nextId = 1;
  const timers = new Map<number, { at: number; run: () => void }>();
  const frames = new Map<number, () => void>();
  let onMotion: (moving: boolean) => void = () => {};
  let watching = false;
  const deps: ArtClockDeps = {
    setTimeout: (run, ms) => {
      timers.set(nextId, { at: now + ms, run });
      return nextId++;
    },
    clearTimeout: (handle) => void timers.delete(handle as number),
    requestFrame: (run) => {
      frames.set(nextId, run);
      return nextId++;
    },
    cancelFrame: (handle) => void frames.delete(handle as number),
    now: () => now,
    softwareCompositing,
    watch: (onChange) => {
      watching = true;
      onMotion = onChange;
      onChange(true);
      return () => {
        watching = false;
      };
    },
  };
  return {
    deps,
    get watching() {
      return watching;
    },
    pending: () => ({ timers: timers.size, frames: frames.size }),
    setMotion: (moving: boolean) => onMotion(moving),
    // Moves the clock on by `ms`, running each timer when due and each frame asked for at the
    // next display refresh (every 16 ms).
    advance(ms: number) {
      const end = now + ms;
      while (now < end) {
        now = Math.min(end, now + 1);
        for (const [id, timer] of [...timers]) {
          if (timer.at > now) continue;
          timers.delete(id);
          timer.run();
        }
        if (now % 16 === 0) {
          const due = [...frames.values()];
          frames.clear();
          for (const run of due) run();
        }
      }
    },
  };
}

describe("ArtClock", () => {
  it("draws every picture in the same frames, at its rate, with the time between frames", () => {
    const page = fakePage();
    const clock = new ArtClock(page.deps, 10);
    const a: [number, number][] = [];
    const b: number[] = [];
    clock.subscribe((now, seconds) => a.push([now, seconds]));
    clock.subscribe((now) => b.push(now));
    page.advance(1000);
    expect(a.map(([now]) => now)).toEqual(b);
    // Ten frames a second (each waits for the display's next refresh), the first without a step.
    expect(a.length).toBeGreaterThanOrEqual(9);
    expect(a.length).toBeLessThanOrEqual(10);
    expect(a[0]?.[1]).toBe(0);
    for (let i = 1; i < a.length; i++) {
      const step = (a[i]![0] - a[i - 1]![0]) / 1000;
      expect(a[i]![1]).toBeCloseTo(step, 9);
      expect(step).toBeGreaterThanOrEqual(0.1);
      expect(step).toBeLessThan(0.1 + 0.017);
    }
  });

  it("asks for no animation frame between its frames, and for nothing at all while the art may not move", () => {
    const page = fakePage();
    const clock = new ArtClock(page.deps, 10);
    const frames: number[] = [];
    clock.subscribe((now) => frames.push(now));
    page.advance(40);
    expect(page.pending()).toEqual({ timers: 1, frames: 0 });

    page.setMotion(false);
    expect(page.pending()).toEqual({ timers: 0, frames: 0 });
    const drawn = frames.length;
    page.advance(5000);
    expect(frames.length).toBe(drawn);

    // Moving again, the first frame does not jump over the time it stood still.
    const seconds: number[] = [];
    clock.subscribe((_, step) => seconds.push(step));
    page.setMotion(true);
    page.advance(300);
    expect(seconds[0]).toBe(0);
    expect(frames.length).toBeGreaterThan(drawn);
  });

  it("moves at its slower rate while it gives way, and at its own again after", () => {
    const page = fakePage();
    const clock = new ArtClock(page.deps, 10, 2);
    const frames: number[] = [];
    clock.subscribe((now) => frames.push(now));
    page.advance(1000);
    const own = frames.length;
    clock.giveWayUntil(3000);
    clock.giveWayUntil(2000); // an earlier end never shortens the time given
    page.advance(2000);
    const givingWay = frames.length - own;
    expect(givingWay).toBeGreaterThanOrEqual(3);
    expect(givingWay).toBeLessThanOrEqual(5);
    page.advance(1000);
    expect(frames.length - own - givingWay).toBeGreaterThanOrEqual(8);
  });

  it("stops watching and drawing when its last picture leaves", () => {
    const page = fakePage();
    const clock = new ArtClock(page.deps, 10);
    let count = 0;
    const leaveA = clock.subscribe(() => count++);
    const leaveB = clock.subscribe(() => count++);
    leaveA();
    expect(page.watching).toBe(true);
    leaveB();
    leaveB();
    expect(page.watching).toBe(false);
    expect(page.pending()).toEqual({ timers: 0, frames: 0 });
    const drawn = count;
    page.advance(1000);
    expect(count).toBe(drawn);
  });
});

describe("planFrame", () => {
  // The frame rate follows whether the window is composited in software and whether any picture
  // that may be out of sight is seen; what is out of sight does not draw.
  it.each([
    { software: false, seen: [true, false], givingWay: false, fps: ART_FRAMES_PER_SECOND },
    { software: true, seen: [true, false], givingWay: false, fps: ART_FRAMES_PER_SECOND_SOFTWARE },
    { software: true, seen: [false, false], givingWay: false, fps: ART_FRAMES_PER_SECOND },
    { software: true, seen: [], givingWay: false, fps: ART_FRAMES_PER_SECOND },
    { software: false, seen: [true], givingWay: true, fps: ART_FRAMES_PER_SECOND_GIVING_WAY },
    { software: true, seen: [true], givingWay: true, fps: ART_FRAMES_PER_SECOND_GIVING_WAY },
  ])(
    "software $software, seen $seen, giving way $givingWay: $fps frames a second",
    ({ software, seen, givingWay, fps }) => {
      const plan = planFrame(seen, { softwareCompositing: software, givingWay });
      expect(plan.draws).toEqual(seen);
      expect(plan.interval).toBeCloseTo(1000 / fps, 9);
    },
  );

  it("moves the art under software compositing slower than with a GPU, yet in frames the cursor's blink falls on", () => {
    expect(ART_FRAMES_PER_SECOND_SOFTWARE).toBeLessThan(ART_FRAMES_PER_SECOND);
    expect(ART_FRAMES_PER_SECOND_SOFTWARE).toBeGreaterThan(ART_FRAMES_PER_SECOND_GIVING_WAY);
    expect((500 * ART_FRAMES_PER_SECOND_SOFTWARE) % 1000).toBe(0);
  });
});

describe("ArtClock and what is seen", () => {
  it("draws a picture out of sight not at all, and moves it on by the time it missed once it is seen again", () => {
    const page = fakePage();
    const clock = new ArtClock(page.deps, 10);
    let seen = true;
    const field: [number, number][] = [];
    const blink: number[] = [];
    clock.subscribe(
      (now, seconds) => field.push([now, seconds]),
      () => seen,
    );
    clock.subscribe((now) => blink.push(now));
    page.advance(500);
    const before = field.length;
    seen = false;
    page.advance(1000);
    expect(field.length).toBe(before);
    // What gives no sight of itself draws in every frame all the same.
    expect(blink.length).toBeGreaterThanOrEqual(13);
    seen = true;
    page.advance(200);
    const [again, seconds] = field[before]!;
    expect(seconds).toBeCloseTo((again - field[before - 1]![0]) / 1000, 9);
    expect(seconds).toBeGreaterThan(0.9);
  });

  it("draws at the software rate while a picture is seen on a window composited in software, and at its own without one", () => {
    const page = fakePage({ softwareCompositing: true });
    const clock = new ArtClock(page.deps);
    let seen = true;
    const frames: number[] = [];
    clock.subscribe(
      () => {},
      () => seen,
    );
    clock.subscribe((now) => frames.push(now));
    page.advance(2000);
    expect(frames.length).toBeGreaterThanOrEqual(2 * ART_FRAMES_PER_SECOND_SOFTWARE - 1);
    expect(frames.length).toBeLessThanOrEqual(2 * ART_FRAMES_PER_SECOND_SOFTWARE + 1);
    seen = false;
    const at = frames.length;
    page.advance(2000);
    // Each frame waits for the display's next refresh: fifteen a second come as about twelve.
    expect(frames.length - at).toBeGreaterThan(3 * ART_FRAMES_PER_SECOND_SOFTWARE);
  });
});

describe("ArtClock and pictures that change in steps", () => {
  const everyHalfSecond = (now: number) => (Math.floor(now / 500) + 1) * 500;

  it("asks for frames at the steps alone while nothing else draws, and at its rate beside a moving picture", () => {
    const page = fakePage();
    const clock = new ArtClock(page.deps, 15);
    const steps: number[] = [];
    clock.subscribeStepped((now) => steps.push(now), everyHalfSecond);
    page.advance(2100);
    // The first frame at once, then one at each step, each waiting for the display's refresh.
    expect(steps.length).toBe(5);
    steps.slice(1).forEach((at, i) => {
      expect(at).toBeGreaterThanOrEqual((i + 1) * 500);
      expect(at).toBeLessThan((i + 1) * 500 + 17);
    });
    page.advance(150);
    expect(page.pending()).toEqual({ timers: 1, frames: 0 });

    const moving: number[] = [];
    clock.subscribe((now) => moving.push(now));
    const before = steps.length;
    page.advance(1000);
    expect(moving.length).toBeGreaterThanOrEqual(11);
    expect(steps.length - before).toBe(moving.length);
  });

  it("starts a moving picture that joins at once, not at the next step", () => {
    const page = fakePage();
    const clock = new ArtClock(page.deps, 15);
    clock.subscribeStepped(() => {}, everyHalfSecond);
    page.advance(100);
    const moving: number[] = [];
    clock.subscribe((now) => moving.push(now));
    page.advance(40);
    expect(moving.length).toBe(1);
    expect(moving[0]).toBeLessThan(140);
  });

  it("looks at a picture out of sight again within the sight check, between steps", () => {
    const page = fakePage();
    const clock = new ArtClock(page.deps, 15);
    let seen = false;
    const field: number[] = [];
    clock.subscribeStepped(
      () => {},
      () => 60_000,
    );
    clock.subscribe(
      (now) => field.push(now),
      () => seen,
    );
    page.advance(3000);
    expect(field).toEqual([]);
    // Only the sight checks wake the clock while the field is out of sight.
    seen = true;
    const shownAt = 3000;
    page.advance(SIGHT_CHECK_MS + 20);
    expect(field.length).toBeGreaterThan(0);
    expect(field[0]! - shownAt).toBeLessThanOrEqual(SIGHT_CHECK_MS + 17);
  });
});
