// A job run once at the next animation frame, however often it is asked for before then. A page
// that is hidden draws no frames, so a timer runs the job when no frame has come in time.

export interface FrameTimers {
  setTimeout(run: () => void, ms: number): unknown;
  clearTimeout(handle: unknown): void;
  requestFrame(run: () => void): unknown;
  cancelFrame(handle: unknown): void;
}

export class FrameJob {
  private frame: unknown = null;
  private timer: unknown = null;

  constructor(
    private readonly timers: FrameTimers,
    /** How long to wait for a frame before the timer runs the job instead. */
    private readonly fallbackMs: number,
    private readonly job: () => void,
  ) {}

  get scheduled(): boolean {
    return this.frame !== null || this.timer !== null;
  }

  /** Runs the job at the next frame (or the timer, whichever is first). */
  atNextFrame(): void {
    if (this.frame === null) this.frame = this.timers.requestFrame(() => this.run());
    this.afterFallback();
  }

  /** Runs the job when the timer ends, or at a frame that `atNextFrame` asks for before then. */
  afterFallback(): void {
    if (this.timer === null) this.timer = this.timers.setTimeout(() => this.run(), this.fallbackMs);
  }

  /** Runs the job now if it is scheduled. */
  runNow(): void {
    if (this.scheduled) this.run();
  }

  cancel(): void {
    if (this.frame !== null) this.timers.cancelFrame(this.frame);
    if (this.timer !== null) this.timers.clearTimeout(this.timer);
    this.frame = null;
    this.timer = null;
  }

  private run(): void {
    this.cancel();
    this.job();
  }
}
