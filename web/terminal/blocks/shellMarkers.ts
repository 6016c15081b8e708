// The shell-integration wire format, and nothing about what it means for blocks.
//
//   OSC 133 ; A ST                        prompt starts
//   OSC 133 ; B ST                        prompt ends (the user types after it)
//   OSC 133 ; C ; <nonce> ST              the command starts running
//   OSC 133 ; D [; <code>] ; <nonce> ST   the command ended, with its exit code
//   OSC 633 ; E ; <line> [; recalled] ; <nonce> ST
//                                         the command line, with "\" and control characters escaped;
//                                         "recalled": the shell cannot tell it from the line before
//                                         (a history recall its settings kept out of the history)
// where OSC is ESC "]" and ST is BEL or ESC "\".
//
// Anything a program prints reaches this parser too, so the markers that make a block (C, D and
// E) carry the session's nonce: a random token the page makes for each terminal session and hands
// to the shell's hook in its environment, never through the terminal. The nonce is the text after
// the last ";" of the marker's parameters; what comes before it is the marker's argument. A C, D
// or E whose last parameter is not the session's nonce was printed by a program, and stays in the
// output as the ordinary escape sequence it is. A and B change no block and are read with or
// without a nonce. With no session nonce given, every marker is read as it comes and its whole
// parameter text is the argument.

const ESCAPE_CARRY_LIMIT = 4_096;

export type MarkerLetter = "A" | "B" | "C" | "D";

export type MarkerToken =
  | { kind: "text"; text: string }
  /** `signed`: the marker carried the session's nonce, or there is no session nonce. */
  | { kind: "mark"; letter: MarkerLetter; argument?: string; signed: boolean }
  | { kind: "commandLine"; commandLine: string; recalled?: boolean };

const NONCE_SHAPE = /^[0-9A-Za-z]{16,128}$/;

/** A session's nonce: 128 random bits as 32 hex digits, which can hold no ";" and no terminator. */
export function newMarkerNonce(): string {
  const bytes = crypto.getRandomValues(new Uint8Array(16));
  return Array.from(bytes, (byte) => byte.toString(16).padStart(2, "0")).join("");
}

/** A nonce must be long and plain: an empty or short one would let printed markers through. */
export function checkMarkerNonce(nonce: string): string {
  if (!NONCE_SHAPE.test(nonce)) throw new Error("a marker nonce is 16 to 128 letters or digits");
  return nonce;
}

/** "<argument>;<nonce>" cut at its last ";"; a text without one is all nonce. */
function splitNonce(parameters: string): { argument?: string; nonce: string } {
  const at = parameters.lastIndexOf(";");
  return at < 0 ? { nonce: parameters } : { argument: parameters.slice(0, at), nonce: parameters.slice(at + 1) };
}

const MARKER = /\x1b\]133;([ABCD])(?:;([^\x07\x1b]*))?(?:\x07|\x1b\\)|\x1b\]633;E;([^\x07\x1b]*)(?:\x07|\x1b\\)/g;
// Parameter bytes 0x30-0x3F ("0" to "?") and intermediate bytes, with no final byte yet.
const UNFINISHED_CSI = /^\x1b\[[0-?]*[ -/]*$/;

/**
 * Cuts off an escape sequence that the chunk ends inside of, to be put in front of the next
 * chunk. A sequence that is too long to be real is left in the text.
 */
export function splitUnfinishedEscape(text: string): { complete: string; carry: string } {
  if (!text.includes("\x1b")) return { complete: text, carry: "" };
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

/**
 * Splits complete text into the text between markers and the markers themselves, in order. With
 * the session's `nonce`, a C, D or E that does not carry it is left in the text.
 */
export function tokenizeMarkers(text: string, nonce?: string): MarkerToken[] {
  if (!text.includes("\x1b]")) return text ? [{ kind: "text", text }] : [];
  const tokens: MarkerToken[] = [];
  const addText = (piece: string) => {
    if (!piece) return;
    const last = tokens.at(-1);
    if (last?.kind === "text") last.text += piece;
    else tokens.push({ kind: "text", text: piece });
  };
  let from = 0;
  for (const match of text.matchAll(MARKER)) {
    const at = match.index ?? 0;
    addText(text.slice(from, at));
    from = at + match[0].length;
    const token = readMarker(match, nonce);
    if (token) tokens.push(token);
    else addText(match[0]);
  }
  addText(text.slice(from));
  return tokens;
}

/** The token of one matched marker; null for a marker that lacks the session's nonce. */
function readMarker(match: RegExpMatchArray, nonce: string | undefined): MarkerToken | null {
  const letter = match[1] as MarkerLetter | undefined;
  const parameters = letter !== undefined ? match[2] : (match[3] ?? "");
  if (nonce === undefined) {
    if (letter === undefined) return commandLineToken(parameters ?? "");
    const token: MarkerToken = { kind: "mark", letter, signed: true };
    if (parameters !== undefined) token.argument = parameters;
    return token;
  }
  const split = parameters === undefined ? null : splitNonce(parameters);
  const signed = split !== null && split.nonce === nonce;
  if (letter === undefined) {
    return signed ? commandLineToken(split.argument ?? "") : null;
  }
  if (!signed && (letter === "C" || letter === "D")) return null;
  const token: MarkerToken = { kind: "mark", letter, signed };
  if (signed && split.argument !== undefined) token.argument = split.argument;
  return token;
}

const RECALLED_HINT = ";recalled";

/** An E's argument: the encoded line, and the hint our hooks may add (a raw ";" is never theirs). */
function commandLineToken(argument: string): MarkerToken {
  if (!argument.endsWith(RECALLED_HINT)) return { kind: "commandLine", commandLine: decodeCommandLine(argument) };
  const line = argument.slice(0, -RECALLED_HINT.length);
  return { kind: "commandLine", commandLine: decodeCommandLine(line), recalled: true };
}

/** The exit code of a D marker: a decimal integer, or null when absent or not a number. */
export function parseExitCode(argument: string | undefined): number | null {
  if (argument === undefined || !/^\s*[-+]?\d+\s*$/.test(argument)) return null;
  return parseInt(argument, 10);
}
