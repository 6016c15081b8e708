// What a block means: opening and closing blocks, their output and their limits. The cutters
// (markers, cmd's prompt) decide when; this book decides what happens to the records.

import { cutAlternateScreen } from "./alternateScreen";
import { nextBlockId } from "./blockId";
import { MAX_BLOCK_OUTPUT_CHARS, MAX_BLOCKS_PER_PANE, type CommandBlock } from "../../records/commandBlock";
import { cleanCommand, isIntegrationCommand } from "./commandText";
import { PreviewUrlScanner } from "./previewUrl";
import { stripAnsi } from "./stripAnsi";
import { isAskingUser, parseTelemetry } from "./telemetry";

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
  private scanners = new WeakMap<CommandBlock, PreviewUrlScanner>();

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
    return changed;
  }

  private finish(block: CommandBlock, exitCode: number | null): void {
    block.state = "done";
    block.exitCode = exitCode;
    block.endedAt = this.now();
    block.telemetry = parseTelemetry(block.output);
    block.awaitingInput = false;
  }

  private appendOutput(block: CommandBlock, text: string): void {
    const visible = stripAnsi(text);
    block.rawOutput = keepNewest(block.rawOutput + text);
    const output = block.output + visible;
    if (output.length > MAX_BLOCK_OUTPUT_CHARS) block.outputCut = true;
    block.output = keepNewest(output);
    block.telemetry = parseTelemetry(block.output);
    let scanner = this.scanners.get(block);
    if (!scanner) {
      scanner = new PreviewUrlScanner(block.previewUrl);
      this.scanners.set(block, scanner);
    }
    const url = scanner.feed(visible);
    if (url !== undefined) block.previewUrl = url;
    if (block.state === "running") block.awaitingInput = isAskingUser(block.output);
  }
}

function keepNewest(text: string): string {
  return text.length > MAX_BLOCK_OUTPUT_CHARS ? text.slice(-MAX_BLOCK_OUTPUT_CHARS) : text;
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
