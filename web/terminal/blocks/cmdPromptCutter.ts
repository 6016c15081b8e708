// Cuts cmd.exe output into blocks at its prompt ("C:\work>"), since cmd has no integration
// hook. cmd never tells its exit codes, so these blocks end with an unknown code.

import type { BlockBook } from "./blockBook";
import { cleanCommand } from "./commandText";
import type { BlockCutter } from "./markerCutter";
import { stripAnsi } from "./stripAnsi";

const PROMPT_CARRY_LIMIT = 300;
const MAX_PROMPTS_PER_CHUNK = 1_000;

const CMD_PROMPT = /(^|\n)([A-Za-z]:\\[^\n>]*>) ?/;
// What may still become a prompt once the next chunk arrives: a line break alone, a drive
// letter, or a drive and folder without the closing ">" yet.
const UNFINISHED_PROMPT = /(?:^|\n)([A-Za-z](?::(?:\\[^\n>]*)?)?)?$/;

export class CmdPromptCutter implements BlockCutter {
  readonly seenMarker = false;
  /** The previous chunk ended inside a command line typed after a prompt. */
  private awaitingCommand = false;

  constructor(private readonly book: BlockBook) {}

  cut(input: string): string {
    let text = input;
    if (this.awaitingCommand) {
      const lineEnd = text.indexOf("\n");
      if (lineEnd < 0) {
        this.book.pendingCommand += stripAnsi(text);
        return "";
      }
      this.book.pendingCommand = cleanCommand(this.book.pendingCommand + stripAnsi(text.slice(0, lineEnd))).trim();
      this.awaitingCommand = false;
      this.book.openBlock();
      text = text.slice(lineEnd + 1);
    }

    let carry = "";
    const unfinished = UNFINISHED_PROMPT.exec(text);
    if (unfinished && unfinished[0] && (unfinished[1] ?? "").length <= PROMPT_CARRY_LIMIT) {
      carry = unfinished[0];
      text = text.slice(0, text.length - carry.length);
    }

    for (let prompts = 0; text && prompts < MAX_PROMPTS_PER_CHUNK; prompts++) {
      const prompt = CMD_PROMPT.exec(text);
      if (!prompt) {
        this.book.addOutput(text);
        return carry;
      }
      this.book.addOutput(text.slice(0, prompt.index));
      this.book.closeBlock(null);
      text = text.slice(prompt.index + prompt[0].length);
      const lineEnd = text.indexOf("\n");
      if (lineEnd < 0) {
        // Only leading blanks go: the line may continue in the next chunk.
        this.book.pendingCommand = stripAnsi(text).trimStart();
        this.awaitingCommand = true;
        return carry;
      }
      this.book.pendingCommand = cleanCommand(stripAnsi(text.slice(0, lineEnd))).trim();
      this.book.openBlock();
      text = text.slice(lineEnd + 1);
    }
    return carry;
  }
}
