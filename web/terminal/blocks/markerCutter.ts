// Cuts output into blocks at the shell-integration markers. The shells differ only in when they
// echo the typed command line, and each difference is one dialect object.

import type { BlockBook } from "./blockBook";
import { cleanCommand, isIntegrationCommand } from "./commandText";
import { checkMarkerNonce, parseExitCode, splitUnfinishedEscape, tokenizeMarkers } from "./shellMarkers";

export interface BlockCutter {
  /** Cuts complete text into the book; answers the unfinished end to carry to the next chunk. */
  cut(text: string): string;
  readonly seenMarker: boolean;
}

export interface MarkerDialect {
  /** A block has just opened at C. */
  commandStarted(book: BlockBook): void;
  /** D arrived, before the block closes. */
  commandFinished(book: BlockBook): void;
  /** Text between markers. */
  span(book: BlockBook, text: string): void;
  /** The shell reported the command line it is about to run (OSC 633 E), already cleaned. */
  commandLine(book: BlockBook, command: string): void;
}

/** bash and zsh echo the command line between B and C, so C opens a block of pure output. */
export const posixDialect: MarkerDialect = {
  commandStarted() {},
  commandFinished(book) {
    book.pendingCommand = "";
  },
  span(book, text) {
    book.addOutput(text);
  },
  // The hooks send E just before C, so it names the block that C opens. A block still open here
  // missed its D and is not the one this line ran in.
  commandLine(book, command) {
    book.pendingCommand = command;
  },
};

/**
 * PowerShell's prompt sends C at once, so a block opens before the user types and the shell's
 * echo of the command line arrives inside it; that echo is held back and dropped.
 */
export const powershellDialect: MarkerDialect = {
  commandStarted(book) {
    book.beginEchoWait();
  },
  commandFinished() {},
  span(book, text) {
    if (book.awaitingEcho && book.current) book.takeEchoSpan(text);
    else book.addOutput(text);
  },
  commandLine(book, command) {
    if (book.current) book.current.command = command;
    else book.pendingCommand = command;
  },
};

export class MarkerCutter implements BlockCutter {
  /** A marker from the session's own hook arrived (any marker, when there is no nonce). */
  seenMarker = false;
  /** A command line from OSC 633 E, waiting for the next D. */
  private closingCommand: string | null = null;
  private readonly nonce: string | undefined;

  /**
   * `nonce`: the session's marker nonce; without one every marker is believed. `onPrompt`: called
   * at every A and B, where the shell starts reading a new line.
   */
  constructor(
    private readonly book: BlockBook,
    private readonly dialect: MarkerDialect,
    nonce?: string,
    private readonly onPrompt: () => void = () => {},
  ) {
    this.nonce = nonce === undefined ? undefined : checkMarkerNonce(nonce);
  }

  cut(text: string): string {
    const { complete, carry } = splitUnfinishedEscape(text);
    for (const token of tokenizeMarkers(complete, this.nonce)) {
      if (token.kind === "text") {
        this.dialect.span(this.book, token.text);
      } else if (token.kind === "commandLine") {
        // A line the shell only guesses is the recalled one stands only where nothing was typed:
        // keys typed for a line the history kept out (a leading blank) are the better witness.
        if (token.recalled && this.book.pendingCommand) continue;
        // The shell's own line is used as soon as it comes, and again at D (as the line that
        // really ran, whatever was typed meanwhile).
        this.closingCommand = token.commandLine;
        const command = shownCommand(token.commandLine);
        if (command) this.dialect.commandLine(this.book, command);
      } else {
        if (token.signed) this.seenMarker = true;
        if (token.letter === "A" || token.letter === "B") this.onPrompt();
        else if (token.letter === "C") this.commandStarted();
        else if (token.letter === "D") this.commandFinished(parseExitCode(token.argument));
      }
    }
    return carry;
  }

  private commandStarted(): void {
    this.book.openBlock();
    this.book.endEchoWait();
    this.dialect.commandStarted(this.book);
  }

  private commandFinished(exitCode: number | null): void {
    this.book.awaitingEcho = false;
    this.dialect.commandFinished(this.book);
    if (this.book.current && this.closingCommand !== null) {
      this.book.current.command = shownCommand(this.closingCommand);
    }
    this.closingCommand = null;
    this.book.closeBlock(exitCode);
  }
}

/**
 * The command a block shows for the line the shell reported. The hook's own line (a retry typed
 * after the first took) is recognised before it is cleaned, which cuts it at its guard's name and
 * would leave a fragment ("if [ -z "$") that no longer looks like the hook: it is kept whole, so
 * the block it opens is dropped as the hook's.
 */
function shownCommand(line: string): string {
  return isIntegrationCommand(line) ? line.trim() : cleanCommand(line).trim();
}
