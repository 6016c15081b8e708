// One pane's shell session: spawns the shell, moves bytes between it and the terminal view,
// feeds the block tracker, installs the shell integration, launches the pane's agent, watches
// for a dead terminal and cleans everything up at teardown. It knows the terminal emulator only
// through `TerminalView`, so it runs (and is tested) without a screen.

import type { AgentConfig } from "../records/workspace";
import { errorMessage } from "../bridge/errorMessage";
import { BlockTracker } from "./blocks/blockTracker";
import type { BlockSnapshot } from "../records/commandBlock";
import { DEAD_PTY_MS, healthVerdict } from "./health";
import { dropPaneCounters, paneCounters, type PaneCounters } from "./inputForensics";
import {
  installShellIntegration,
  type IntegrationInstallation,
  type IntegrationInstallerOptions,
} from "./integration/integrationInstaller";
import { LaunchRecords } from "./launch/launchRecords";
import { armLaunch, type LaunchPane } from "./launch/launchSteps";
import type { Disposable } from "./pty/listeners";
import { OutputHold } from "./integration/outputHold";
import { flattenLineBreaks } from "../agents/typedText";
import { registerPaneFocus, registerPaneInput } from "./paneRegistries";
import {
  BACKGROUND_READS_IN_FLIGHT,
  MAX_READS_IN_FLIGHT,
  type PtyChunk,
  type PtyExit,
  type PtyOptions,
} from "./pty/ptyHandle";
import { registerPty } from "./pty/ptyRegistry";
import { shellProfile } from "./integration/shellProfile";
import { newMarkerNonce } from "./blocks/shellMarkers";
import { TypedLineFollower } from "./launch/typedLineFollower";
import { dropInputText, routeDroppedText } from "./dropRouting";
import { FrameJob } from "./frameJob";

const MIN_TERMINAL_COLS = 2;
const MIN_TERMINAL_ROWS = 1;
const STREAM_CHECK_MS = 1_500;
/** How often the blocks of a running command reach the frame, whose every update re-renders it. */
const SNAPSHOT_MS = 250;
/**
 * The same for a pane that is not the active one: what changes there while a command runs is its
 * output, which nothing of the frame shows but the pane's status, and a flooding pane's every
 * update re-rendered the frame four times a second beside the pane the user types into.
 */
export const BACKGROUND_SNAPSHOT_MS = 1_000;
/** How long output waits for a frame before it is written anyway (a hidden page draws none). */
const OUTPUT_FRAME_WAIT_MS = 100;
/**
 * How often a pane that is not the active one redraws while its output keeps coming. Under a
 * software renderer a frame that redraws a flooding terminal lasts about 100 ms, and a key typed
 * into the active pane waits for it: redrawn a few times a second, the flood leaves most frames
 * to the pane the user types into.
 */
export const BACKGROUND_OUTPUT_MS = 250;
/**
 * How often the active pane redraws a flood: output that has kept coming for `FLOOD_AFTER_MS` at
 * `FLOOD_BYTES_PER_SECOND` or more. Each redraw of a flooding terminal costs the page a frame's
 * layout and paint of its rows; drawn ten times a second instead of at every frame, a flood
 * leaves most of the page's time to the terminal's parser, and reaches the screen more than half
 * as fast again under software rendering. A shorter burst (a command's few screens of output)
 * and a slow stream (a counter, an agent writing its answer) still go by frames.
 */
export const FLOODING_OUTPUT_MS = 100;
export const FLOOD_AFTER_MS = 250;
export const FLOOD_BYTES_PER_SECOND = 100_000;
/**
 * Output the page has received and its terminal not yet parsed. Above the high mark the pane asks
 * for no more until the terminal is down to the low one: a program printing faster than the page
 * parses waits for it, as it would for a slow terminal, and the page holds at most about this much
 * of its output waiting, however fast the program prints.
 */
export const UNPARSED_HIGH_BYTES = 1 << 20;
export const UNPARSED_LOW_BYTES = 1 << 18;
const QUICK_EXIT_MS = 2_000;
/**
 * The host can answer the shell's exit before the reads that carry its last output (the
 * "logout", the last command's markers): the exit waits for the end of the output, or, where a
 * program left running in the background keeps the terminal open, for the output to pause this
 * long, and never longer than `EXIT_WAIT_MAX_MS`.
 */
const EXIT_QUIET_MS = 500;
const EXIT_WAIT_MAX_MS = 5_000;
const FOCUS_AFTER_MS = 50;
const REFIT_AFTER_MS: readonly number[] = [120, 400];

const RED = "\x1b[31m";
const YELLOW = "\x1b[33m";
const GREY = "\x1b[38;5;244m";
const DARK_GREY = "\x1b[90m";
const RESET = "\x1b[0m";

export const EXITED_NOTICE = "[this shell has exited - close the pane or open a new terminal]";
export const STREAM_DIED =
  "[terminal output stream died — this pane can no longer receive output. Close it and open a new pane.]";
export const WEDGED =
  "[the shell produced no output after repeated respawns - the terminal subsystem looks wedged. Restart the app.]";
export const QUICK_EXIT_HINT =
  "The shell exited immediately — the workspace folder may be missing, or the shell failed to start:";
export const QUICK_EXIT_ADVICE = "Open a new workspace (Home) or re-pick the folder.";

/** The terminal emulator as the session sees it. */
export interface TerminalView {
  /** `parsed`, when given, is called once the terminal has parsed this data. */
  write(data: string | Uint8Array, parsed?: () => void): void;
  /** Subscribes to what the user types (and pastes) into the terminal. */
  onInput(listener: (data: string) => void): Disposable;
  focus(): void;
  /** Fits the terminal to its element; null when the element has no size to fit to. */
  fit(): { cols: number; rows: number } | null;
  /** The text of the line the cursor is on. */
  cursorLine(): string;
  /** The element is shown on screen. */
  isVisible(): boolean;
  /** The user has put the keyboard somewhere outside this terminal: a field, the file tree, a dialog. */
  keyboardTakenElsewhere(): boolean;
}

/** The part of `PtyHandle` a session uses. */
export interface SessionPty {
  cols: number | undefined;
  rows: number | undefined;
  _aborted: boolean;
  /** How many reads are kept asked for at most while output floods. */
  readAhead: number;
  /** Asks for no more output while true (what was asked for still arrives). */
  holdReads(held: boolean): void;
  onData(listener: (chunk: PtyChunk) => void): Disposable;
  onExit(listener: (exit: PtyExit) => void): Disposable;
  onSpawnError(listener: (error: unknown) => void): Disposable;
  onReadEnd(listener: () => void): Disposable;
  write(data: string): void;
  resize(cols: number, rows: number): void;
  kill(): Promise<unknown>;
}

export interface SessionTimers {
  setTimeout(run: () => void, ms: number): unknown;
  clearTimeout(handle: unknown): void;
  setInterval(run: () => void, ms: number): unknown;
  clearInterval(handle: unknown): void;
  requestFrame(run: () => void): unknown;
  cancelFrame(handle: unknown): void;
}

export interface TerminalSessionOptions {
  paneId: string;
  cwd?: string;
  agentConfig?: AgentConfig;
  respawns: number;
  shell: string;
  view: TerminalView;
  spawn(file: string, args: string[], options: PtyOptions): SessionPty;
  respawnPane(paneId: string): void;
  isActive(): boolean;
  onBlocksChange?(paneId: string, snapshot: BlockSnapshot): void;
  /** The active pane floods with output and keeps the page busy until `until` (the page clock, ms). */
  onFlooding?(until: number): void;
  integrationFiles: Pick<IntegrationInstallerOptions, "tempFolder" | "createNewTextFile" | "removeFile">;
  records?: LaunchRecords;
  timers?: SessionTimers;
  /** The page's monotonic clock in milliseconds. */
  now?: () => number;
}

const browserTimers: SessionTimers = {
  setTimeout: (run, ms) => globalThis.setTimeout(run, ms),
  clearTimeout: (handle) => globalThis.clearTimeout(handle as ReturnType<typeof setTimeout>),
  setInterval: (run, ms) => globalThis.setInterval(run, ms),
  clearInterval: (handle) => globalThis.clearInterval(handle as ReturnType<typeof setInterval>),
  requestFrame: (run) => globalThis.requestAnimationFrame(() => run()),
  cancelFrame: (handle) => globalThis.cancelAnimationFrame(handle as number),
};

/** The size a shell starts at: the fitted size, widened where the pane is too small to read. */
function initialSize(fitted: { cols: number; rows: number } | null): { cols: number; rows: number } {
  let cols = fitted ? Math.max(MIN_TERMINAL_COLS, fitted.cols) : MIN_TERMINAL_COLS;
  let rows = fitted ? Math.max(MIN_TERMINAL_ROWS, fitted.rows) : MIN_TERMINAL_ROWS;
  if (cols < 60) cols = 100;
  if (rows < 8) rows = 26;
  return { cols, rows };
}

/**
 * What identifies a snapshot whose blocks have all ended (they no longer change); null while
 * a block runs, whose output changes with every chunk.
 */
function idleSignature(snapshot: BlockSnapshot): string | null {
  const { blocks } = snapshot;
  const last = blocks.at(-1);
  if (!last) return "0";
  if (blocks.some((block) => block.state === "running")) return null;
  return `${blocks.length}|${blocks[0]!.id}|${last.id}|${last.exitCode}|${last.endedAt}|${last.output.length}`;
}

export class TerminalSession {
  readonly paneId: string;
  private readonly options: TerminalSessionOptions;
  private readonly view: TerminalView;
  private readonly timers: SessionTimers;
  private readonly now: () => number;
  private readonly records: LaunchRecords;
  private pty: SessionPty | null = null;
  private exited = false;
  /** The shell's exit, waiting for the output that came before it. */
  private pendingExit: PtyExit | null = null;
  private exitQuietTimer: unknown = null;
  private readEnded = false;
  private spawnFailed = false;
  private exitedNoticeShown = false;
  private disposed = false;
  private setupAt = 0;
  private counters: PaneCounters;
  private readonly decoder = new TextDecoder("utf-8");
  private tracker: BlockTracker | null = null;
  private pendingSnapshot: BlockSnapshot | null = null;
  private readonly snapshotJob: FrameJob;
  private readonly backgroundSnapshotJob: FrameJob;
  /** Output that arrived after this frame's write to the terminal, written at the next frame. */
  private pendingOutput: Uint8Array[] = [];
  private wroteThisFrame = false;
  private readonly outputJob: FrameJob;
  /** The next write of a pane that is not active: a timer, not a frame. */
  private readonly backgroundOutputJob: FrameJob;
  private readonly floodingOutputJob: FrameJob;
  /** Every job that writes the output waiting for it; at most one is scheduled at a time. */
  private readonly writeJobs: readonly FrameJob[];
  /** When the present run of output, written frame after frame, began; null after a quiet frame. */
  private outputSince: number | null = null;
  /** The bytes of the present run of output. */
  private outputRunBytes = 0;
  /** Output received for the terminal and not yet parsed by it (waiting for a frame included). */
  private unparsedBytes = 0;
  private readsHeld = false;
  private deliveredSignature: string | null = null;
  private follower: TypedLineFollower | null = null;
  private hold: OutputHold | null = null;
  private installation: IntegrationInstallation | null = null;
  private readonly timeouts = new Set<unknown>();
  private readonly frames = new Set<unknown>();
  private readonly subscriptions: Disposable[] = [];
  private readonly unregister: (() => void)[] = [];

  constructor(options: TerminalSessionOptions) {
    this.options = options;
    this.paneId = options.paneId;
    this.view = options.view;
    this.timers = options.timers ?? browserTimers;
    this.now = options.now ?? (() => performance.now());
    this.records = options.records ?? new LaunchRecords(options.paneId);
    this.counters = paneCounters(options.paneId);
    this.snapshotJob = new FrameJob(this.timers, SNAPSHOT_MS, () => this.deliverSnapshot());
    this.backgroundSnapshotJob = new FrameJob(this.timers, BACKGROUND_SNAPSHOT_MS, () => this.deliverSnapshot());
    this.outputJob = new FrameJob(this.timers, OUTPUT_FRAME_WAIT_MS, () => this.writeOutputOfFrame());
    this.backgroundOutputJob = new FrameJob(this.timers, BACKGROUND_OUTPUT_MS, () => this.writeOutputOfFrame());
    this.floodingOutputJob = new FrameJob(this.timers, FLOODING_OUTPUT_MS, () => this.writeOutputOfFrame());
    this.writeJobs = [this.outputJob, this.backgroundOutputJob, this.floodingOutputJob];
  }

  /** The shell can take input: it started and has not exited. */
  get live(): boolean {
    return this.pty !== null && !this.shellGone() && !this.disposed;
  }

  start(): void {
    const { paneId, shell } = this.options;
    this.setupAt = this.now();
    let fitted: { cols: number; rows: number } | null;
    try {
      fitted = this.view.fit();
    } catch {
      fitted = null;
    }
    const size = initialSize(fitted);
    const profile = shellProfile(shell);
    const spawnOptions: PtyOptions = { cols: size.cols, rows: size.rows };
    if (this.options.cwd) spawnOptions.cwd = this.options.cwd;
    if (profile.env) spawnOptions.env = { ...profile.env };
    // Only markers that carry this session's nonce cut blocks. The hook learns it from a file it
    // deletes as it reads it (see the installer), never from the shell's environment, which any
    // program of the user can read for as long as the shell lives.
    const integrated = profile.hook !== null;
    const markerNonce = integrated ? newMarkerNonce() : undefined;
    let pty: SessionPty;
    try {
      pty = this.options.spawn(profile.file, [...profile.args], spawnOptions);
    } catch (error) {
      console.error("[TERM] spawn FAILED pane", paneId, error);
      this.showSpawnFailure(error);
      return;
    }
    this.pty = pty;
    this.unregister.push(registerPty(pty));
    this.counters = paneCounters(paneId);

    // Output that ends without an exit soon after means the pane can receive no more.
    this.subscriptions.push(
      pty.onReadEnd(() => {
        this.readEnded = true;
        if (this.pendingExit !== null) return this.finishExit();
        this.after(STREAM_CHECK_MS, () => {
          if (!this.exited && this.pendingExit === null && !pty._aborted)
            this.writeLine(`${RED}${STREAM_DIED}${RESET}`);
        });
      }),
    );

    this.after(DEAD_PTY_MS, () => this.checkHealth());

    this.tracker = new BlockTracker({
      hasIntegration: profile.blocks !== "prompt",
      echoAfterC: profile.blocks === "powershell",
      markerNonce,
      now: this.now,
      onChange: (snapshot) => this.scheduleSnapshot(snapshot),
      onPrompt: () => this.follower?.restart(),
    });
    const tracker = this.tracker;
    this.follower = new TypedLineFollower(
      (line) => tracker.setTypedCommand(line),
      () => tracker.showsAlternateScreen(),
    );

    this.subscriptions.push(
      pty.onData((chunk) => this.onOutput(chunk)),
      this.view.onInput((data) => this.onUserInput(data)),
      pty.onExit((exit) => this.onExit(exit)),
      pty.onSpawnError((error) => this.onSpawnRejected(error)),
    );

    // An agent pane gets the hook too, and its launch waits for it: the shell then marks where
    // the agent's command ends, and every command after it, as in any other pane.
    if (markerNonce !== undefined && !this.spawnFailed) {
      this.installation = installShellIntegration({
        shell,
        paneId,
        nonce: markerNonce,
        write: (text) => pty.write(text),
        hasSeenMarkers: () => tracker.hasSeenMarkers(),
        ...this.options.integrationFiles,
        timers: this.timers,
      });
      this.hold = new OutputHold({
        show: (text) => this.show(text),
        setTimeout: (run, ms) => this.after(ms, run),
        clearTimeout: (handle) => this.cancel(handle),
      });
    }
    armLaunch(this.options.agentConfig, profile.kind, this.launchPane());

    this.unregister.push(
      registerPaneInput(paneId, (text) => {
        if (this.live) this.pty?.write(flattenLineBreaks(text));
      }),
      registerPaneFocus(paneId, () => this.focus()),
    );

    // The active pane's terminal takes the keyboard as it starts, unless the user has put it
    // elsewhere meanwhile: a start that lands late must not pull their typing, or their arrow keys
    // in the file tree, into the shell.
    const takeFocus = () => {
      if (this.options.isActive() && !this.view.keyboardTakenElsewhere()) this.focus();
    };
    const fitAndFocus = () => {
      this.fit();
      if (this.view.isVisible()) takeFocus();
    };
    this.frame(fitAndFocus);
    for (const ms of REFIT_AFTER_MS) this.after(ms, fitAndFocus);
    this.after(FOCUS_AFTER_MS, takeFocus);
  }

  /** Fits the terminal to its element and tells the shell its new size. */
  fit(): void {
    if (this.disposed) return;
    try {
      const size = this.view.fit();
      if (!size || !this.pty) return;
      const cols = Math.max(MIN_TERMINAL_COLS, size.cols);
      const rows = Math.max(MIN_TERMINAL_ROWS, size.rows);
      if (cols === this.pty.cols && rows === this.pty.rows) return;
      this.pty.resize(cols, rows);
    } catch {
      // A pane being laid out may not fit yet; the next size change tries again.
    }
  }

  focus(): void {
    if (this.disposed) return;
    try {
      this.view.focus();
    } catch {
      // Focus is a courtesy.
    }
  }

  /** A drop onto the pane: the text is typed, never run; a dead shell gets the notice. */
  drop(text: string | undefined): void {
    const route = routeDroppedText(text, { ptyExited: this.shellGone(), hasPty: this.pty !== null });
    if (route === "notice") this.writeLine(`${GREY}${EXITED_NOTICE}${RESET}`);
    else if (route === "write" && text) this.pty?.write(dropInputText(text, shellProfile(this.options.shell).kind));
  }

  /** A yellow note on a line of its own. */
  note(text: string): void {
    this.writeLine(`${YELLOW}${text}${RESET}`);
  }

  dispose(): void {
    if (this.disposed) return;
    this.disposed = true;
    for (const handle of this.timeouts) this.timers.clearTimeout(handle);
    this.timeouts.clear();
    for (const handle of this.frames) this.timers.cancelFrame(handle);
    this.frames.clear();
    this.installation?.dispose();
    this.hold = null;
    for (const undo of this.unregister) undo();
    this.unregister.length = 0;
    dropPaneCounters(this.paneId);
    this.snapshotJob.cancel();
    this.backgroundSnapshotJob.cancel();
    this.pendingSnapshot = null;
    for (const job of this.writeJobs) job.cancel();
    this.pendingOutput = [];
    for (const subscription of this.subscriptions) subscription.dispose();
    this.subscriptions.length = 0;
    if (this.pty) {
      try {
        void this.pty.kill().catch(() => {});
      } catch {
        // The session is going away either way.
      }
    }
  }

  // Each chunk is a fresh array of its own, so it is kept as it is until the frame's write.
  private onOutput(bytes: PtyChunk): void {
    if (this.disposed) return;
    if (this.pendingExit !== null) this.restartExitQuiet();
    this.counters.bytesReceived += bytes.length;
    const holding = this.hold?.isActive ?? false;
    if (!holding) this.writeOutput(bytes);
    try {
      const text = this.decoder.decode(bytes, { stream: true });
      if (holding) this.hold?.offer(text);
      this.tracker?.push(text);
      if (this.hold?.isActive && this.tracker?.hasSeenMarkers()) this.hold.release(true);
    } catch (error) {
      console.error("[TERM] block parser error pane", this.paneId, error);
      this.hold?.release(false);
    }
  }

  private onUserInput(data: string): void {
    if (this.disposed) return;
    if (this.shellGone()) {
      if (!this.exitedNoticeShown) {
        this.exitedNoticeShown = true;
        this.writeLine(`${GREY}${EXITED_NOTICE}${RESET}`);
      }
      return;
    }
    this.counters.keysSent += 1;
    this.pty?.write(data);
    this.follower?.feed(data);
  }

  /** The shell has ended, or never started: nothing typed reaches it any more. */
  private shellGone(): boolean {
    return this.exited || this.pendingExit !== null || this.spawnFailed;
  }

  private onExit(exit: PtyExit): void {
    if (this.disposed || this.exited || this.pendingExit !== null) return;
    this.pendingExit = exit;
    if (this.readEnded) return this.finishExit();
    this.restartExitQuiet();
    this.after(EXIT_WAIT_MAX_MS, () => this.finishExit());
  }

  private restartExitQuiet(): void {
    if (this.exitQuietTimer !== null) this.cancel(this.exitQuietTimer);
    // Output held back for the terminal to catch up is no pause of the program's: its end may still
    // be waiting to be read.
    this.exitQuietTimer = this.after(EXIT_QUIET_MS, () =>
      this.readsHeld ? this.restartExitQuiet() : this.finishExit(),
    );
  }

  // The exit is reported once, after the output that came before it.
  private finishExit(): void {
    const pending = this.pendingExit;
    if (this.disposed || this.exited || pending === null) return;
    if (this.exitQuietTimer !== null) this.cancel(this.exitQuietTimer);
    this.exitQuietTimer = null;
    const { exitCode } = pending;
    this.exited = true;
    this.hold?.release(false);
    this.writeLine(`${DARK_GREY}[process exited with code ${exitCode}]${RESET}`);
    const cwd = this.options.cwd;
    if (exitCode !== 0 && this.now() - this.setupAt < QUICK_EXIT_MS && cwd) {
      this.writeLine(`${YELLOW}${QUICK_EXIT_HINT}${RESET} ${cwd}`);
      this.writeLine(`${YELLOW}${QUICK_EXIT_ADVICE}${RESET}`);
    }
    try {
      this.tracker?.processExited(typeof exitCode === "number" ? exitCode : undefined);
    } catch {
      // The exit line is what matters to the user.
    }
    this.snapshotJob.cancel();
    this.backgroundSnapshotJob.cancel();
    this.deliverSnapshot();
  }

  // The shell never started (its program or folder is missing): say so at once, and do not
  // respawn, which would only replace the reason with another silent pane.
  private onSpawnRejected(error: unknown): void {
    if (this.disposed) return;
    this.spawnFailed = true;
    this.installation?.dispose();
    this.hold?.release(false);
    this.showSpawnFailure(error);
  }

  private showSpawnFailure(error: unknown): void {
    this.show(`${RED}Failed to start shell process:${RESET} ${errorMessage(error)}`);
  }

  private checkHealth(): void {
    if (this.shellGone() || this.disposed) return;
    const respawns = this.options.respawns;
    const verdict = healthVerdict({ bytesReceived: this.counters.bytesReceived, respawns });
    if (verdict === "give-up") this.writeLine(`${RED}${WEDGED}${RESET}`);
    else if (verdict === "respawn") {
      console.warn(
        `[dead-pty] pane ${this.paneId} printed nothing in ${DEAD_PTY_MS} ms; respawning (attempt ${respawns + 1})`,
      );
      this.options.respawnPane(this.paneId);
    }
  }

  private launchPane(): LaunchPane {
    return {
      paneId: this.paneId,
      records: this.records,
      bytesReceived: () => this.counters.bytesReceived,
      hookPending: () => this.installation !== null && !(this.tracker?.hasSeenMarkers() ?? false),
      exited: () => this.exited || this.pendingExit !== null,
      ended: () => this.shellGone(),
      write: (text) => this.pty?.write(text),
      cursorLine: () => this.safeCursorLine(),
      beginSessionBlock: (command) => this.tracker?.beginSessionBlock(command),
      note: (text) => this.note(text),
      after: (ms, run) => void this.after(ms, run),
    };
  }

  private safeCursorLine(): string {
    // The line is read from the terminal, which must have been given all output received so far.
    this.flushOutput();
    try {
      return this.view.cursorLine();
    } catch {
      return "";
    }
  }

  private scheduleSnapshot(snapshot: BlockSnapshot): void {
    if (this.disposed) return;
    // With no block running, output belongs to no block: keys echoed at the prompt would hand
    // the host the same blocks again, and every consumer re-render costs a frame.
    const signature = idleSignature(snapshot);
    if (signature !== null && signature === this.deliveredSignature && this.pendingSnapshot === null) return;
    this.pendingSnapshot = snapshot;
    // Ended blocks reach the frame at the next frame; a running block's output changes with
    // every chunk, and re-rendering the frame for each would cost more than the terminal.
    if (signature !== null) this.snapshotJob.atNextFrame();
    else if (this.options.isActive()) this.snapshotJob.afterFallback();
    else this.backgroundSnapshotJob.afterFallback();
  }

  private deliverSnapshot(): void {
    this.snapshotJob.cancel();
    this.backgroundSnapshotJob.cancel();
    const snapshot = this.pendingSnapshot;
    this.pendingSnapshot = null;
    if (!snapshot || this.disposed) return;
    this.deliveredSignature = idleSignature(snapshot);
    this.options.onBlocksChange?.(this.paneId, snapshot);
  }

  private writeLine(text: string): void {
    this.show(`\r\n${text}`);
  }

  /** Text of the session's own, after every byte of output that came before it. */
  private show(text: string): void {
    if (this.disposed) return;
    this.flushOutput();
    this.view.write(text);
  }

  // The terminal parses and paints what it is given in its own time; many writes in one frame
  // cost far more than one write of them all. The first output after a quiet spell is written at
  // once, so an echoed key shows without waiting; what follows it waits for the next frame, or
  // in a pane that is not active for `BACKGROUND_OUTPUT_MS`, and goes as one write.
  private writeOutput(bytes: Uint8Array): void {
    this.unparsedBytes += bytes.length;
    if (!this.readsHeld && this.unparsedBytes > UNPARSED_HIGH_BYTES) this.holdReads(true);
    if (this.wroteThisFrame) {
      this.pendingOutput.push(bytes);
      this.outputRunBytes += bytes.length;
      return;
    }
    this.writeToTerminal(bytes);
    this.wroteThisFrame = true;
    this.outputSince = this.now();
    this.outputRunBytes = bytes.length;
    this.scheduleNextWrite();
  }

  private flooding(): boolean {
    if (this.outputSince === null) return false;
    const elapsed = this.now() - this.outputSince;
    return elapsed >= FLOOD_AFTER_MS && (this.outputRunBytes * 1000) / elapsed >= FLOOD_BYTES_PER_SECOND;
  }

  private scheduleNextWrite(): void {
    const active = this.options.isActive();
    if (this.pty) this.pty.readAhead = active ? MAX_READS_IN_FLIGHT : BACKGROUND_READS_IN_FLIGHT;
    if (!active) this.backgroundOutputJob.afterFallback();
    else if (this.flooding()) {
      this.options.onFlooding?.(this.now() + FLOODING_OUTPUT_MS * 2);
      this.floodingOutputJob.afterFallback();
    } else this.outputJob.atNextFrame();
  }

  private writeOutputOfFrame(): void {
    for (const job of this.writeJobs) job.cancel();
    const pending = this.pendingOutput;
    this.pendingOutput = [];
    this.wroteThisFrame = pending.length > 0;
    if (!this.wroteThisFrame) this.outputSince = null;
    if (pending.length === 0 || this.disposed) return;
    this.writeToTerminal(pending.length === 1 ? pending[0]! : joinBytes(pending));
    this.scheduleNextWrite();
  }

  private writeToTerminal(bytes: Uint8Array): void {
    const length = bytes.length;
    this.view.write(bytes, () => this.parsed(length));
  }

  private parsed(length: number): void {
    this.unparsedBytes = Math.max(0, this.unparsedBytes - length);
    if (this.readsHeld && this.unparsedBytes <= UNPARSED_LOW_BYTES) this.holdReads(false);
  }

  private holdReads(held: boolean): void {
    if (this.disposed) return;
    this.readsHeld = held;
    this.pty?.holdReads(held);
  }

  /** Every byte received so far reaches the terminal now. */
  private flushOutput(): void {
    if (this.writeJobs.some((job) => job.scheduled)) this.writeOutputOfFrame();
  }

  // Every timer of the session is kept, so teardown clears them all and none fires into a
  // successor session.
  private after(ms: number, run: () => void): unknown {
    const handle = this.timers.setTimeout(() => {
      this.timeouts.delete(handle);
      if (!this.disposed) run();
    }, ms);
    this.timeouts.add(handle);
    return handle;
  }

  private cancel(handle: unknown): void {
    this.timeouts.delete(handle);
    this.timers.clearTimeout(handle);
  }

  private frame(run: () => void): void {
    const handle = this.timers.requestFrame(() => {
      this.frames.delete(handle);
      if (!this.disposed) run();
    });
    this.frames.add(handle);
  }
}

function joinBytes(parts: readonly Uint8Array[]): Uint8Array {
  let length = 0;
  for (const part of parts) length += part.length;
  const joined = new Uint8Array(length);
  let at = 0;
  for (const part of parts) {
    joined.set(part, at);
    at += part.length;
  }
  return joined;
}
