// The shell-integration wire format, and nothing about what it means for blocks.
//
//   OSC 133 ; A ST            prompt starts
//   OSC 133 ; B ST            prompt ends (the user types after it)
//   OSC 133 ; C ST            the command starts running
//   OSC 133 ; D [; <code>] ST the command ended, with its exit code
//   OSC 633 ; E ; <line> ST   the command line, with "\" and control characters escaped
// where OSC is ESC "]" and ST is BEL or ESC "\".

export const ESCAPE_CARRY_LIMIT = 4_096;

export type MarkerLetter = "A" | "B" | "C" | "D";

export type MarkerToken =
  | { kind: "text"; text: string }
  | { kind: "mark"; letter: MarkerLetter; argument?: string }
  | { kind: "commandLine"; commandLine: string };

const MARKER = /\x1b\]133;([ABCD])(?:;([^\x07\x1b]*))?(?:\x07|\x1b\\)|\x1b\]633;E;([^\x07\x1b]*)(?:\x07|\x1b\\)/g;
// Parameter bytes 0x30-0x3F ("0" to "?") and intermediate bytes, with no final byte yet.
const UNFINISHED_CSI = /^\x1b\[[0-?]*[ -/]*$/;

/**
 * Cuts off an escape sequence that the chunk ends inside of, to be put in front of the next
 * chunk. A sequence that is too long to be real is left in the text.
 */
export function splitUnfinishedEscape(text: string): { complete: string; carry: string } {
  const osc = text.lastIndexOf("\x1b]");
  if (osc >= 0) {
    const body = text.slice(osc + 2);
    if (!body.includes("\x07") && !body.includes("\x1b\\")) {
      if (text.length - osc <= ESCAPE_CARRY_LIMIT) return { complete: text.slice(0, osc), carry: text.slice(osc) };
      return { complete: text, carry: "" };
    }
  }
  const csi = text.lastIndexOf("\x1b[");
  if (csi >= 0 && text.length - csi <= ESCAPE_CARRY_LIMIT && UNFINISHED_CSI.test(text.slice(csi))) {
    return { complete: text.slice(0, csi), carry: text.slice(csi) };
  }
  if (text.endsWith("\x1b")) return { complete: text.slice(0, -1), carry: "\x1b" };
  return { complete: text, carry: "" };
}

/**
 * Decodes an OSC 633 E command line in a single pass, so that an escaped backslash followed by
 * text that looks like an escape ("\\x41") stays literal instead of being decoded twice.
 */
export function decodeCommandLine(encoded: string): string {
  return encoded.replace(/\\x([0-9a-fA-F]{2})|\\\\/g, (_match, hex: string | undefined) =>
    hex === undefined ? "\\" : String.fromCharCode(parseInt(hex, 16)),
  );
}

/** Splits complete text into the text between markers and the markers themselves, in order. */
export function tokenizeMarkers(text: string): MarkerToken[] {
  const tokens: MarkerToken[] = [];
  let from = 0;
  for (const match of text.matchAll(MARKER)) {
    const at = match.index ?? 0;
    if (at > from) tokens.push({ kind: "text", text: text.slice(from, at) });
    if (match[1] !== undefined) {
      const token: MarkerToken = { kind: "mark", letter: match[1] as MarkerLetter };
      if (match[2] !== undefined) token.argument = match[2];
      tokens.push(token);
    } else {
      tokens.push({ kind: "commandLine", commandLine: decodeCommandLine(match[3] ?? "") });
    }
    from = at + match[0].length;
  }
  if (from < text.length) tokens.push({ kind: "text", text: text.slice(from) });
  return tokens;
}

/** The exit code of a D marker: a decimal integer, or null when absent or not a number. */
export function parseExitCode(argument: string | undefined): number | null {
  if (argument === undefined || !/^\s*[-+]?\d+\s*$/.test(argument)) return null;
  return parseInt(argument, 10);
}
