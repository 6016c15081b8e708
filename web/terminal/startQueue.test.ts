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
