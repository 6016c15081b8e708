// Terminal escape sequences and carriage returns removed, leaving the text a reader sees.

const OSC = /\x1b\][^\x07\x1b]*(?:\x07|\x1b\\)/g;
const CSI = /\x1b\[[0-?]*[ -/]*[@-~]/g;
const SHORT_ESCAPE = /\x1b[=>NOc]/g;
const CARRIAGE_RETURN = /\r/g;

export function stripAnsi(text: string): string {
  // Most output of a flood holds no escape at all, and every escape starts with ESC: one search
  // spares the text three passes.
  if (!text.includes("\x1b")) return text.includes("\r") ? text.replace(CARRIAGE_RETURN, "") : text;
  return text.replace(OSC, "").replace(CSI, "").replace(SHORT_ESCAPE, "").replace(CARRIAGE_RETURN, "");
}
