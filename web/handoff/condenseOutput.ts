// The tail of a command's output as the handoff brief quotes it: readable text only, secrets
// replaced, and a status line redrawn again and again (a spinner, a counter) kept once.
import { stripAnsi } from "../terminal/blocks/stripAnsi";
import { redactSecrets } from "./redactSecrets";

export const HANDOFF_TAIL_LINES = 80;
export const HANDOFF_LINE_CHARS = 400;

// Characters a redrawn status line changes from frame to frame: braille spinners, box drawing,
// block elements, geometric shapes, arrows, and the star-like spinner glyphs.
const REDRAW_GLYPHS = /[\u2800-\u28ff\u2500-\u257f\u2580-\u259f\u25a0-\u25ff\u2190-\u21ff·✢✳✻✽*✶✴]/g;
const DIGIT_RUNS = /[0-9]+/g;
const BLANK_RUNS = /\s+/g;
const TRAILING_RETURNS = /\r+$/;

/** Two lines with the same key are frames of one redrawn line. */
export function redrawKey(line: string): string {
  return line.replace(REDRAW_GLYPHS, "").replace(DIGIT_RUNS, "#").replace(BLANK_RUNS, " ").trim().toLowerCase();
}

/**
 * Each line as a terminal leaves it once its carriage returns are played: a program that
 * redraws its line (a spinner, a progress counter) writes a return and the next frame, and only
 * what follows the line's last return is still shown. Returns just before the line feed end
 * the line, as in CRLF output, and are no redraw.
 */
export function afterCarriageReturns(text: string): string {
  if (!text.includes("\r")) return text;
  return text
    .split("\n")
    .map((line) => {
      const ended = line.replace(TRAILING_RETURNS, "");
      return ended.slice(ended.lastIndexOf("\r") + 1);
    })
    .join("\n");
}

export function condenseOutput(text: string, limit = HANDOFF_TAIL_LINES): string {
  const lines = redactSecrets(stripAnsi(afterCarriageReturns(text))).split("\n");
  const seen = new Set<string>();
  const kept: string[] = [];
  for (let index = lines.length - 1; index >= 0 && kept.length < limit; index--) {
    const line = lines[index]!.trimEnd();
    const key = redrawKey(line);
    if (key.length < 3 || seen.has(key)) continue;
    seen.add(key);
    kept.push(line.length > HANDOFF_LINE_CHARS ? `${line.slice(0, HANDOFF_LINE_CHARS)}…` : line);
  }
  return kept.reverse().join("\n").trim();
}
