// Terminal start-ups, a frame's share at a time. Opening a terminal and starting its shell each
// cost the page a long task (the terminal builds its rows and styles, the page lays itself out
// again), and panes whose starts fall due together (a grid of eight mounting 180 ms apart on a
// busy machine, whose timers fire late and land in one render) would otherwise run them all in
// one task and freeze the page for as long. Queued, the steps run in order, each at a frame;
// with a budget, a frame whose steps so far were quick takes the next one too, so a cheap step
// (a shell's start) does not cost a whole frame of its own before the next terminal opens.

import { FrameJob, type FrameTimers } from "./frameJob";

export interface QueuedStep {
  /** Takes the step out of the queue if it has not run yet. */
  cancel(): void;
}

/** How much of a frame the queue may take for its steps. */
export interface StepBudget {
  /** The page's monotonic clock in milliseconds. */
  now(): number;
  /** A further step starts in the same frame only while the frame's steps took less than this. */
  ms: number;
}

export class StartQueue {
  private readonly steps: { run: () => void }[] = [];
  private readonly job: FrameJob;

  constructor(
    timers: FrameTimers,
    fallbackMs: number,
    /** Without one, exactly one step runs a frame. */
    private readonly budget?: StepBudget,
  ) {
    this.job = new FrameJob(timers, fallbackMs, () => this.runFrame());
  }

  get waiting(): number {
    return this.steps.length;
  }

  /** Runs `run` at a frame, after every step queued before it. */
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

  private runFrame(): void {
    const budget = this.budget;
    const started = budget?.now() ?? 0;
    do this.runNext();
    while (budget && this.steps.length > 0 && budget.now() - started < budget.ms);
  }

  private runNext(): void {
    const step = this.steps.shift();
    // The next frame is asked for first, so a step that throws does not stall the ones after it.
    if (this.steps.length > 0) this.job.atNextFrame();
    else this.job.cancel();
    if (!step) return;
    try {
      step.run();
    } catch (error) {
      console.error("[TERM] a terminal's start-up failed", error);
    }
  }
}
