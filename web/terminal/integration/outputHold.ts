// Holds a pane's output back while the integration hook is typed, so the user never sees the
// hook, its echo or the screen clearing; the first thing shown is the first integrated prompt.

export const HOLD_FALLBACK_MS = 15 * 300 + 700;

const FIRST_MARKER = "\x1b]133;";

export interface OutputHoldOptions {
  /** Writes released text to the terminal. */
  show(text: string): void;
  setTimeout?(run: () => void, ms: number): unknown;
  clearTimeout?(handle: unknown): void;
}

export class OutputHold {
  private held: string[] = [];
  private active = true;
  private readonly fallback: unknown;

  constructor(private readonly options: OutputHoldOptions) {
    const set = options.setTimeout ?? ((run, ms) => globalThis.setTimeout(run, ms));
    this.fallback = set(() => this.release(false), HOLD_FALLBACK_MS);
  }

  get isActive(): boolean {
    return this.active;
  }

  /** Keeps the text while the hold lasts; answers false once it has been released. */
  offer(text: string): boolean {
    if (!this.active) return false;
    this.held.push(text);
    return true;
  }

  /**
   * Ends the hold once. With `trim` (a marker arrived) the text shown starts at the first
   * marker; otherwise (time out, shell exit, tracker failure) everything held is shown.
   */
  release(trim: boolean): void {
    if (!this.active) return;
    this.active = false;
    const clear =
      this.options.clearTimeout ?? ((handle) => globalThis.clearTimeout(handle as ReturnType<typeof setTimeout>));
    clear(this.fallback);
    let text = this.held.join("");
    this.held = [];
    if (trim) {
      const at = text.indexOf(FIRST_MARKER);
      if (at >= 0) text = text.slice(at);
    }
    if (text) this.options.show(text);
  }
}
