// One per terminal pane: cuts the decoded output into command blocks and reports every change.

import { BlockBook } from "./blockBook";
import type { BlockSnapshot } from "../../records/commandBlock";
import { CmdPromptCutter } from "./cmdPromptCutter";
import { MarkerCutter, posixDialect, powershellDialect, type BlockCutter } from "./markerCutter";

export interface BlockTrackerOptions {
  /** The pane's shell has an integration hook, so blocks are cut at its markers. */
  hasIntegration: boolean;
  /** The shell echoes the command line after C (PowerShell). Default true. */
  echoAfterC?: boolean;
  /**
   * The session's marker nonce, which the pane's hook puts on its C, D and E markers: those
   * without it are a program's output and make no block. Without a nonce every marker counts.
   */
  markerNonce?: string;
  /** The page's monotonic clock in milliseconds. */
  now?: () => number;
  onChange?: (snapshot: BlockSnapshot) => void;
  /** The shell's prompt marks the start of a new command line (OSC 133 A or B). */
  onPrompt?: () => void;
}

export class BlockTracker {
  private readonly book: BlockBook;
  private readonly cutter: BlockCutter;
  private readonly onChange: (snapshot: BlockSnapshot) => void;
  private carry = "";
  /** The shell's exit, once reported; undefined while it runs. */
  private exitedWith: number | null | undefined = undefined;

  constructor(options: BlockTrackerOptions) {
    this.book = new BlockBook(options.now ?? (() => performance.now()));
    const echoAfterC = options.echoAfterC ?? true;
    this.cutter = options.hasIntegration
      ? new MarkerCutter(
          this.book,
          echoAfterC ? powershellDialect : posixDialect,
          options.markerNonce,
          options.onPrompt,
        )
      : new CmdPromptCutter(this.book);
    this.onChange = options.onChange ?? (() => {});
  }

  /** A decoded chunk of output; a chunk may end inside an escape sequence or a prompt. */
  push(text: string): void {
    const input = this.carry + text;
    this.carry = "";
    this.carry = this.cutter.cut(input);
    // Output read after the shell's exit still belongs to the shell that exited: a block it
    // opens (the C of an `exit` whose chunk came late) ends with the shell's code, never runs on.
    if (this.exitedWith !== undefined) this.book.processExited(this.exitedWith);
    this.emit();
  }

  /** The line the user typed and entered. */
  setTypedCommand(text: string): void {
    if (this.book.typedCommand(text)) this.emit();
  }

  /** The shell ended; running blocks end with its code. */
  processExited(exitCode?: number | null): void {
    this.exitedWith = exitCode ?? null;
    if (this.book.processExited(this.exitedWith)) this.emit();
  }

  /**
   * The agent's command line, typed into the shell by the launch. Where the shell marks its
   * commands, the line is taken as a typed one: the shell's own markers open the agent's block
   * and end it with the agent's exit status once the shell prompts again. Elsewhere nothing
   * may mark its start (a shell without a hook, or one whose hook has not taken), so the block
   * opens at once.
   */
  beginSessionBlock(command: string): void {
    if (this.cutter.seenMarker) {
      if (this.book.typedCommand(command)) this.emit();
      return;
    }
    this.book.pendingCommand = command;
    this.book.openBlock();
    this.emit();
  }

  snapshot(): BlockSnapshot {
    return { blocks: [...this.book.blocks] };
  }

  /** The output last switched the terminal to its alternate screen (a full-screen program). */
  showsAlternateScreen(): boolean {
    return this.book.alternateScreen;
  }

  hasSeenMarkers(): boolean {
    return this.cutter.seenMarker;
  }

  private emit(): void {
    this.onChange(this.snapshot());
  }
}
