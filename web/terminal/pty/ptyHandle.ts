// A terminal session on the host's "pty" plugin: spawned in the background, output pulled by a
// read loop one chunk per call, and one wait for the program's exit code.
// Each answer of a read costs the page a turn of its event loop, and a page busy drawing gets
// only a few turns a frame: while output keeps coming, several reads are kept asked for, so a
// turn brings several chunks. The host answers them in the order they were asked for.
// The host call is passed in, so this file runs without the bridge.

import { type Disposable, ListenerList } from "./listeners";

export type PtyInvoke = <T>(cmd: string, args: Record<string, unknown>) => Promise<T>;

export interface PtyOptions {
  name?: string;
  cols?: number;
  rows?: number;
  cwd?: string;
  env?: Record<string, string>;
  encoding?: string;
  handleFlowControl?: boolean;
  flowControlPause?: string;
  flowControlResume?: string;
}

export interface PtyExit {
  exitCode: number;
}

const NOT_IMPLEMENTED = "Method not implemented.";

/** The most bytes one read answers. */
export const READ_CHUNK_BYTES = 4096;
/** An answer at least this long means the output keeps coming. */
const FLOWING_BYTES = READ_CHUNK_BYTES / 2;
/** Short answers in a row that mean the output has paused. */
export const QUIET_ANSWERS = 4;
/** How many reads are kept asked for at most while output keeps filling them. */
export const MAX_READS_IN_FLIGHT = 32;
/**
 * The same for a terminal the user is not looking at (`readAhead`): a flood there is drawn a few
 * times a second, and reading it at full speed would only fill the page with garbage to collect
 * while the user types elsewhere. The program writing it waits for the terminal, as it would for
 * a slow one.
 */
export const BACKGROUND_READS_IN_FLIGHT = 4;

/** One read's bytes, as the page's bridge hands them on. */
export type PtyChunk = Uint8Array;

type ReadOutcome = { chunk: PtyChunk } | { error: unknown };

function isEndOfOutput(error: unknown): boolean {
  return typeof error === "string" && error.includes("EOF");
}

export class PtyHandle {
  pid: number | undefined;
  cols: number | undefined;
  rows: number | undefined;
  _aborted = false;
  _exitted = false;
  /** How many reads the loop keeps asked for at most while output floods. */
  readAhead = MAX_READS_IN_FLIGHT;
  /** While set, no further read is asked for: the page holds more output than it has shown. */
  private readsHeld = false;
  /** Wakes the read loop that waits for `holdReads(false)` with no read asked for. */
  private wakeReads: (() => void) | null = null;

  private readonly dataListeners = new ListenerList<PtyChunk>();
  private readonly exitListeners = new ListenerList<PtyExit>();
  private readonly spawnErrorListeners = new ListenerList<unknown>();
  private readonly readEndListeners = new ListenerList<void>();
  private spawnFailure: { error: unknown } | undefined;
  // True once the session exists; false when the spawn was rejected, in which case the calls
  // that wait for it are never made.
  private readonly spawned: Promise<boolean>;

  constructor(
    private readonly invoke: PtyInvoke,
    file: string,
    args: string | string[] | undefined,
    options: PtyOptions,
  ) {
    this.cols = options.cols;
    this.rows = options.rows;
    const argv = typeof args === "string" ? [args] : (args ?? []);
    this.spawned = invoke<number>("plugin:pty|spawn", {
      file,
      args: argv,
      termName: options.name ?? "Terminal",
      cols: options.cols ?? null,
      rows: options.rows ?? null,
      cwd: options.cwd ?? null,
      env: options.env ?? {},
      encoding: options.encoding ?? null,
      handleFlowControl: options.handleFlowControl ?? null,
      flowControlPause: options.flowControlPause ?? null,
      flowControlResume: options.flowControlResume ?? null,
    }).then(
      (pid) => {
        this.pid = pid;
        void this.readLoop();
        this.waitForExit();
        return true;
      },
      (error: unknown) => {
        // Without this line a terminal that never started would only show as silence.
        console.error("Spawn error: ", error);
        this.spawnFailure = { error };
        this.spawnErrorListeners.fire(error);
        return false;
      },
    );
  }

  onData(listener: (chunk: PtyChunk) => void): Disposable {
    return this.dataListeners.add(listener);
  }

  onExit(listener: (exit: PtyExit) => void): Disposable {
    return this.exitListeners.add(listener);
  }

  /**
   * Subscribes to the end of the read loop: at the end of the output, on a read error, or after
   * `kill`. The program's exit is reported apart, by `onExit`; a loop that ends without it means
   * the pane receives no more output.
   */
  onReadEnd(listener: () => void): Disposable {
    return this.readEndListeners.add(listener);
  }

  /**
   * Subscribes to the spawn's rejection (the program or its folder could not be started); a
   * listener that subscribes after the rejection hears of it at once.
   */
  onSpawnError(listener: (error: unknown) => void): Disposable {
    if (this.spawnFailure) listener(this.spawnFailure.error);
    return this.spawnErrorListeners.add(listener);
  }

  write(data: string): void {
    this.whenSpawned(() => this.invoke("plugin:pty|write", { pid: this.pid, data })).catch((error: unknown) =>
      console.error("Writing error: ", error),
    );
  }

  resize(cols: number, rows: number): void {
    this.cols = cols;
    this.rows = rows;
    this.whenSpawned(() => this.invoke("plugin:pty|resize", { pid: this.pid, cols, rows })).catch((error: unknown) =>
      console.error("Resize error: ", error),
    );
  }

  /**
   * Stops asking for output (true) or starts again (false). The reads already asked for are still
   * answered and delivered; the program writing the output then waits for the terminal, as it
   * would for a slow one, instead of the page filling up with output it cannot show yet.
   */
  holdReads(held: boolean): void {
    this.readsHeld = held;
    if (held) return;
    const wake = this.wakeReads;
    this.wakeReads = null;
    wake?.();
  }

  // The kill call's own promise, so its failure reaches the caller. A handle whose spawn was
  // rejected has nothing to kill: its promise resolves rather than staying pending forever.
  kill(): Promise<void> {
    this._aborted = true;
    this.holdReads(false);
    return this.whenSpawned(() => this.invoke<void>("plugin:pty|kill", { pid: this.pid }));
  }

  private async readLoop(): Promise<void> {
    // Reads asked for and not yet taken, in the order they were asked for; each settles into an
    // outcome, so an answer that comes after the loop has ended is dropped quietly.
    const asked: Promise<ReadOutcome>[] = [];
    const ask = () =>
      asked.push(
        this.invoke<PtyChunk>("plugin:pty|read", { pid: this.pid }).then(
          (chunk): ReadOutcome => ({ chunk }),
          (error: unknown): ReadOutcome => ({ error }),
        ),
      );
    let wanted = 1;
    let shortInARow = 0;
    try {
      ask();
      for (;;) {
        if (this._aborted) return;
        const outcome = await asked.shift()!;
        if (this._aborted) return;
        if ("error" in outcome) {
          if (!isEndOfOutput(outcome.error)) console.error("Reading error: ", outcome.error);
          return;
        }
        const { chunk } = outcome;
        // A flood reaches the page in answers of uneven length (a full one, then the rest of
        // what the terminal had): an answer from half full counts as a flood, and only several
        // short ones in a row mean the program has paused, when one read is enough to wait.
        if (chunk.length >= FLOWING_BYTES) {
          wanted = Math.min(this.readAhead, wanted * 2);
          shortInARow = 0;
        } else if (++shortInARow >= QUIET_ANSWERS) wanted = 1;
        while (!this.readsHeld && asked.length < wanted) ask();
        this.dataListeners.fire(chunk);
        if (asked.length > 0) continue;
        // Held with nothing asked for: the next read waits for the hold's end (or a kill).
        if (this.readsHeld) await new Promise<void>((resolve) => (this.wakeReads = resolve));
        if (this._aborted) return;
        while (asked.length < Math.max(1, wanted)) ask();
      }
    } finally {
      this.readEndListeners.fire();
    }
  }

  dispose(): void {
    throw new Error(NOT_IMPLEMENTED);
  }

  pause(): void {
    throw new Error(NOT_IMPLEMENTED);
  }

  resume(): void {
    throw new Error(NOT_IMPLEMENTED);
  }

  clear(): void {
    console.warn("clear is un implemented!");
  }

  private whenSpawned<T>(call: () => Promise<T>): Promise<T | undefined> {
    return this.spawned.then((ok) => (ok ? call() : undefined));
  }

  private waitForExit(): void {
    this.invoke<number>("plugin:pty|exitstatus", { pid: this.pid }).then(
      (exitCode) => {
        this._exitted = true;
        this.exitListeners.fire({ exitCode });
      },
      (error: unknown) => console.error(error),
    );
  }
}
