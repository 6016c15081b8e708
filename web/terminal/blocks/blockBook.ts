// What a block means: opening and closing blocks, their output and their limits. The cutters
// (markers, cmd's prompt) decide when; this book decides what happens to the records.

import { cutAlternateScreen } from "./alternateScreen";
import { nextBlockId } from "./blockId";
import {
  CUT_BLOCK_OUTPUT_CHARS,
  MAX_BLOCK_OUTPUT_CHARS,
  MAX_BLOCKS_PER_PANE,
  MAX_PANE_OUTPUT_CHARS,
  type BlockTelemetry,
  type CommandBlock,
} from "../../records/commandBlock";
import { cleanCommand, isIntegrationCommand } from "./commandText";
import { OutputTail } from "./outputTail";
import { PreviewUrlScanner } from "./previewUrl";
import { stripAnsi } from "./stripAnsi";
import { isAskingUser, parseTelemetry, QUESTION_TAIL_CHARS } from "./telemetry";

/** At most this many lines without the command are skipped while its echo is awaited. */
const ECHO_SKIP_LIMIT = 3;

export class BlockBook {
  readonly blocks: CommandBlock[] = [];
  current: CommandBlock | null = null;
  pendingCommand = "";
  /** Text held while the shell's echo of the command line is awaited. */
  echoHeld = "";
  echoSkipped = 0;
  awaitingEcho = false;
  /** The output last switched the terminal to its alternate screen. */
  alternateScreen = false;
  private live = new WeakMap<CommandBlock, LiveOutput>();

  constructor(private readonly now: () => number) {}

  openBlock(): CommandBlock {
    if (this.current) this.closeBlock(null);
    this.endEchoWait();
    // The shell prompted before this block, so no full-screen program is still drawing; one that
    // died without switching back must not hide the next command's output.
    this.alternateScreen = false;
    const startedAt = this.now();
    const block: CommandBlock = {
      id: nextBlockId(startedAt),
      command: this.pendingCommand.trim(),
      output: "",
      rawOutput: "",
      state: "running",
      exitCode: null,
      startedAt,
      endedAt: null,
      telemetry: null,
    };
    this.live.set(block, liveOutput(block));
    this.pendingCommand = "";
    this.current = block;
    this.blocks.push(block);
    if (this.blocks.length > MAX_BLOCKS_PER_PANE) this.blocks.splice(0, this.blocks.length - MAX_BLOCKS_PER_PANE);
    return block;
  }

  closeBlock(exitCode: number | null): void {
    const block = this.current;
    if (!block) return;
    this.current = null;
    this.awaitingEcho = false;
    if (this.echoHeld && !block.output) {
      const rest = outputAfterEcho(this.echoHeld, block.command);
      if (rest) this.appendOutput(block, rest);
    }
    this.echoHeld = "";
    this.echoSkipped = 0;
    if ((!block.command.trim() && !block.output.trim()) || isIntegrationCommand(block.command)) {
      const at = this.blocks.indexOf(block);
      if (at >= 0) this.blocks.splice(at, 1);
      return;
    }
    this.finish(block, exitCode);
  }

  /**
   * Adds output to the open block; output with no block open is not part of any block. What a
   * program draws on the alternate screen is left out, and the block is marked full-screen.
   */
  addOutput(text: string): void {
    if (!text) return;
    const screen = cutAlternateScreen(text, this.alternateScreen);
    this.alternateScreen = screen.alternate;
    const block = this.current;
    if (!block) return;
    if (screen.entered) block.fullScreen = true;
    if (screen.kept) this.appendOutput(block, screen.kept);
  }

  /** Starts waiting for the shell to echo the command line after the block opened. */
  beginEchoWait(): void {
    this.awaitingEcho = true;
    this.echoHeld = "";
    this.echoSkipped = 0;
  }

  endEchoWait(): void {
    this.awaitingEcho = false;
    this.echoHeld = "";
    this.echoSkipped = 0;
  }

  /**
   * A span of output while the echo is awaited: lines before the echo (at most three) and the
   * echo line itself are dropped; what follows is the block's output.
   */
  takeEchoSpan(text: string): void {
    const block = this.current;
    if (!block) return;
    this.echoHeld += text;
    if (!block.command) return;
    for (;;) {
      const lineEnd = this.echoHeld.indexOf("\n");
      if (lineEnd < 0) return;
      const line = this.echoHeld.slice(0, lineEnd);
      const rest = this.echoHeld.slice(lineEnd + 1);
      if (!stripAnsi(line).includes(block.command) && this.echoSkipped < ECHO_SKIP_LIMIT) {
        this.echoSkipped += 1;
        this.echoHeld = rest;
        continue;
      }
      this.endEchoWait();
      this.addOutput(rest);
      return;
    }
  }

  /** The line the user entered; answers whether a block changed. */
  typedCommand(text: string): boolean {
    const command = cleanCommand(text).trim();
    if (!command) return false;
    if (!this.current) {
      this.pendingCommand = command;
      return false;
    }
    if (this.current.command) return false;
    this.current.command = command;
    this.echoHeld = "";
    this.echoSkipped = 0;
    return true;
  }

  /** The shell ended: every running block is done. Answers whether any block changed. */
  processExited(exitCode: number | null): boolean {
    let changed = false;
    for (const block of this.blocks) {
      if (block.state !== "running") continue;
      block.state = "done";
      if (block.exitCode === null) block.exitCode = exitCode;
      if (block.endedAt === null) block.endedAt = this.now();
      block.telemetry = parseTelemetry(block.output);
      block.awaitingInput = false;
      changed = true;
    }
    if (changed) this.keepWithinBudget();
    return changed;
  }

  private finish(block: CommandBlock, exitCode: number | null): void {
    block.state = "done";
    block.exitCode = exitCode;
    block.endedAt = this.now();
    block.telemetry = parseTelemetry(block.output);
    block.awaitingInput = false;
    this.keepWithinBudget();
  }

  /**
   * Ended blocks beyond the pane's budget keep only the end of their output, the oldest first;
   * the block that receives output is left whole. The telemetry and preview address read from
   * the whole output stay as they were.
   */
  private keepWithinBudget(): void {
    const ended: [CommandBlock, LiveOutput][] = [];
    let total = 0;
    for (const block of this.blocks) {
      const live = this.live.get(block);
      if (block === this.current || block.state !== "done" || !live) continue;
      ended.push([block, live]);
      total += live.visible.size + live.raw.size;
    }
    for (const [block, live] of ended) {
      if (total <= MAX_PANE_OUTPUT_CHARS) return;
      const before = live.visible.size + live.raw.size;
      if (live.visible.keepLast(CUT_BLOCK_OUTPUT_CHARS)) block.outputCut = true;
      live.raw.keepLast(CUT_BLOCK_OUTPUT_CHARS);
      total -= before - (live.visible.size + live.raw.size);
    }
  }

  private appendOutput(block: CommandBlock, text: string): void {
    let live = this.live.get(block);
    if (!live) {
      live = liveOutput(block);
      this.live.set(block, live);
    }
    const visible = stripAnsi(text);
    live.raw.append(text);
    live.visible.append(visible);
    if (live.visible.cut()) block.outputCut = true;
    live.telemetry = undefined;
    const url = live.scanner.feed(visible);
    if (url !== undefined) block.previewUrl = url;
    if (block.state === "running") block.awaitingInput = isAskingUser(live.visible.tail(QUESTION_TAIL_CHARS));
  }
}

/** What stands behind a block's output fields while output may still arrive. */
interface LiveOutput {
  visible: OutputTail;
  raw: OutputTail;
  /** Parsed from the current output; undefined once output arrived after it was parsed. */
  telemetry: BlockTelemetry | null | undefined;
  scanner: PreviewUrlScanner;
}

/**
 * Puts the block's output, raw output and telemetry behind reads of the record's own fields:
 * the output is joined and the telemetry parsed when someone reads them (a snapshot, a card),
 * not for every chunk that arrives. The fields read and assign as before.
 */
function liveOutput(block: CommandBlock): LiveOutput {
  const live: LiveOutput = {
    visible: new OutputTail(MAX_BLOCK_OUTPUT_CHARS),
    raw: new OutputTail(MAX_BLOCK_OUTPUT_CHARS),
    telemetry: block.telemetry,
    scanner: new PreviewUrlScanner(block.previewUrl),
  };
  live.visible.reset(block.output);
  live.raw.reset(block.rawOutput);
  Object.defineProperties(block, {
    output: {
      enumerable: true,
      configurable: true,
      get: () => live.visible.text(),
      set: (text: string) => {
        live.visible.reset(text);
        live.telemetry = undefined;
      },
    },
    rawOutput: {
      enumerable: true,
      configurable: true,
      get: () => live.raw.text(),
      set: (text: string) => live.raw.reset(text),
    },
    telemetry: {
      enumerable: true,
      configurable: true,
      get: () => {
        if (live.telemetry === undefined) live.telemetry = parseTelemetry(live.visible.text());
        return live.telemetry;
      },
      set: (telemetry: BlockTelemetry | null) => {
        live.telemetry = telemetry;
      },
    },
  });
  return live;
}

/** The held echo text without the echo line (or, failing that, without its first line). */
function outputAfterEcho(held: string, command: string): string {
  if (command) {
    for (let start = 0; start < held.length;) {
      const end = held.indexOf("\n", start);
      const line = held.slice(start, end < 0 ? held.length : end);
      if (stripAnsi(line).includes(command)) return end < 0 ? "" : held.slice(end + 1);
      if (end < 0) break;
      start = end + 1;
    }
  }
  const from = held.indexOf("\n");
  return from < 0 ? "" : held.slice(from + 1);
}
