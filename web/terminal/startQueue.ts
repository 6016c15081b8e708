// Terminal start-ups, one step a frame. Opening a terminal and starting its shell each cost the
// page a long task (the terminal builds its rows and styles, the page lays itself out again),
// and panes whose starts fall due together (a grid of eight mounting 180 ms apart on a busy
// machine, whose timers fire late and land in one render) would otherwise run them all in one
// task and freeze the page for as long. Queued, each step gets a frame of its own, in order.

import { FrameJob, type FrameTimers } from "./frameJob";

export interface QueuedStep {
  /** Takes the step out of the queue if it has not run yet. */
  cancel(): void;
}

export class StartQueue {
  private readonly steps: { run: () => void }[] = [];
  private readonly job: FrameJob;

  constructor(timers: FrameTimers, fallbackMs: number) {
    this.job = new FrameJob(timers, fallbackMs, () => this.runNext());
  }

  get waiting(): number {
    return this.steps.length;
  }

  /** Runs `run` at a frame of its own, after every step queued before it. */
  enqueue(run: () => void): QueuedStep {
    const step = { run };
    this.steps.push(step);
    this.job.atNextFrame();
    return {
      cancel: () => {
        const at = this.steps.indexOf(step);
        if (at >= 0) this.steps.splice(at, 1);
        if (this.steps.length === 0) this.job.cancel();
      },
    };
  }

  private runNext(): void {
    const step = this.steps.shift();
    // The next frame is asked for first, so a step that throws does not stall the ones after it.
    if (this.steps.length > 0) this.job.atNextFrame();
    if (!step) return;
    try {
      step.run();
    } catch (error) {
      console.error("[TERM] a terminal's start-up failed", error);
    }
  }
}
