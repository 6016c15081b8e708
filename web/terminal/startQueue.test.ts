import { afterEach, describe, expect, it, vi } from "vitest";

import type { FrameTimers } from "./frameJob";
import { StartQueue } from "./startQueue";

// Frames and timers that the test hands out by hand.
class ManualTimers implements FrameTimers {
  private next = 1;
  frames = new Map<number, () => void>();
  timeouts = new Map<number, () => void>();

  setTimeout(run: () => void): unknown {
    const id = this.next++;
    this.timeouts.set(id, run);
    return id;
  }
  clearTimeout(handle: unknown): void {
    this.timeouts.delete(handle as number);
  }
  requestFrame(run: () => void): unknown {
    const id = this.next++;
    this.frames.set(id, run);
    return id;
  }
  cancelFrame(handle: unknown): void {
    this.frames.delete(handle as number);
  }
  frame(): void {
    const due = [...this.frames.values()];
    this.frames.clear();
    for (const run of due) run();
  }
  timeout(): void {
    const due = [...this.timeouts.values()];
    this.timeouts.clear();
    for (const run of due) run();
  }
}

afterEach(() => vi.restoreAllMocks());

describe("StartQueue", () => {
  it("runs one step a frame, in the order the steps were queued, never at the call", () => {
    const timers = new ManualTimers();
    const queue = new StartQueue(timers, 100);
    const ran: string[] = [];
    for (const name of ["a-view", "a-shell", "b-view", "b-shell"]) queue.enqueue(() => ran.push(name));
    expect(ran).toEqual([]);
    const perFrame: string[][] = [];
    for (let i = 0; i < 5; i++) {
      const before = ran.length;
      timers.frame();
      perFrame.push(ran.slice(before));
    }
    expect(perFrame).toEqual([["a-view"], ["a-shell"], ["b-view"], ["b-shell"], []]);
    expect(timers.frames.size + timers.timeouts.size).toBe(0);
  });

  it("goes on by its timer when no frame comes, as on a hidden page", () => {
    const timers = new ManualTimers();
    const queue = new StartQueue(timers, 100);
    const ran: number[] = [];
    queue.enqueue(() => ran.push(1));
    queue.enqueue(() => ran.push(2));
    timers.timeout();
    expect(ran).toEqual([1]);
    timers.timeout();
    expect(ran).toEqual([1, 2]);
  });

  it("drops a cancelled step and keeps the others' order; a step cancelled after it ran changes nothing", () => {
    const timers = new ManualTimers();
    const queue = new StartQueue(timers, 100);
    const ran: string[] = [];
    const first = queue.enqueue(() => ran.push("first"));
    const second = queue.enqueue(() => ran.push("second"));
    queue.enqueue(() => ran.push("third"));
    timers.frame();
    first.cancel();
    second.cancel();
    expect(queue.waiting).toBe(1);
    timers.frame();
    timers.frame();
    expect(ran).toEqual(["first", "third"]);
  });

  it("asks for no frame once every waiting step is cancelled", () => {
    const timers = new ManualTimers();
    const queue = new StartQueue(timers, 100);
    queue.enqueue(() => {}).cancel();
    expect(timers.frames.size + timers.timeouts.size).toBe(0);
  });

  it("runs the steps after one that throws", () => {
    const errors = vi.spyOn(console, "error").mockImplementation(() => {});
    const timers = new ManualTimers();
    const queue = new StartQueue(timers, 100);
    const ran: string[] = [];
    queue.enqueue(() => {
      throw new Error("no terminal");
    });
    queue.enqueue(() => ran.push("next"));
    timers.frame();
    timers.frame();
    expect(ran).toEqual(["next"]);
    expect(errors).toHaveBeenCalledOnce();
  });
});

describe("StartQueue with a budget", () => {
  // Each step moves the clock on by its own cost.
  function budgeted(costs: Record<string, number>, ms = 8) {
    const timers = new ManualTimers();
    let clock = 0;
    const queue = new StartQueue(timers, 100, { now: () => clock, ms });
    const ran: string[] = [];
    const enqueue = (...names: string[]) =>
      names.map((name) =>
        queue.enqueue(() => {
          ran.push(name);
          clock += costs[name] ?? 0;
        }),
      );
    const frames = (count: number) => {
      const perFrame: string[][] = [];
      for (let i = 0; i < count; i++) {
        const before = ran.length;
        timers.frame();
        perFrame.push(ran.slice(before));
      }
      return perFrame;
    };
    return { timers, queue, ran, enqueue, frames };
  }

  it.each([
    {
      name: "a quick step leaves room for the next; a slow one ends its frame's share",
      costs: { "a-view": 120, "a-shell": 3, "b-view": 90, "b-shell": 2, "c-view": 150, "c-shell": 4 },
      expected: [["a-view"], ["a-shell", "b-view"], ["b-shell", "c-view"], ["c-shell"], []],
    },
    {
      name: "quick steps share frames up to the budget, in order",
      costs: { "a-view": 3, "a-shell": 3, "b-view": 3, "b-shell": 3, "c-view": 3, "c-shell": 3 },
      expected: [["a-view", "a-shell", "b-view"], ["b-shell", "c-view", "c-shell"], [], [], []],
    },
  ])("$name", ({ costs, expected }) => {
    const { timers, enqueue, frames } = budgeted(costs);
    enqueue("a-view", "a-shell", "b-view", "b-shell", "c-view", "c-shell");
    expect(frames(5)).toEqual(expected);
    expect(timers.frames.size + timers.timeouts.size).toBe(0);
  });

  it("keeps going after a step that throws and never runs a cancelled step", () => {
    const errors = vi.spyOn(console, "error").mockImplementation(() => {});
    const timers = new ManualTimers();
    const queue = new StartQueue(timers, 100, { now: () => 0, ms: 8 });
    const ran: string[] = [];
    queue.enqueue(() => {
      throw new Error("no terminal");
    });
    const dropped = queue.enqueue(() => ran.push("dropped"));
    queue.enqueue(() => ran.push("next"));
    dropped.cancel();
    timers.frame();
    expect(ran).toEqual(["next"]);
    expect(errors).toHaveBeenCalledOnce();
    expect(timers.frames.size + timers.timeouts.size).toBe(0);
  });

  it("a step queued by a running step runs after the steps already waiting", () => {
    const { timers, queue, ran, frames } = budgeted({ first: 5, second: 5 });
    queue.enqueue(() => {
      ran.push("first");
      queue.enqueue(() => ran.push("queued by first"));
    });
    queue.enqueue(() => ran.push("second"));
    expect(frames(2)).toEqual([["first", "second", "queued by first"], []]);
    expect(timers.frames.size + timers.timeouts.size).toBe(0);
  });
});
