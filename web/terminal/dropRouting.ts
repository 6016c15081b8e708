// What a drop onto a terminal types: the dropped path or text, never a keystroke that runs it.

import { blankControlCharacters } from "../agents/typedText";
import { quoteForShell, type ShellKind } from "./integration/shellProfile";

export interface DropSource {
  getData(format: string): string;
  /** Paths of dropped files where the platform gives them. */
  filePaths?: readonly string[];
}

export interface DropState {
  ptyExited: boolean;
  hasPty: boolean;
}

export type DropRoute = "ignore" | "notice" | "write";

function fileUrlToPath(address: string): string {
  if (!address.toLowerCase().startsWith("file://")) return address;
  try {
    let path = decodeURIComponent(new URL(address).pathname);
    if (/^\/[A-Za-z]:/.test(path)) path = path.slice(1);
    return path;
  } catch {
    return address;
  }
}

export function droppedText(source: DropSource): string | undefined {
  const uriList = source.getData("text/uri-list");
  if (uriList) {
    const first = uriList.split(/\r?\n/).find((line) => line.trim() !== "" && !line.startsWith("#"));
    if (first !== undefined) return fileUrlToPath(first.trim());
  }
  const plain = source.getData("text/plain").trim();
  if (plain) return plain;
  return source.filePaths?.[0];
}

export function routeDroppedText(text: string | undefined, state: DropState): DropRoute {
  if (!text) return "ignore";
  if (state.ptyExited || !state.hasPty) return "notice";
  return "write";
}

/**
 * A word every shell family takes as it is written: letters, digits and `_ . / : -`. Anything
 * else (a blank, a quote, `$`, a backtick, `~`, `*`, `;`, `&`, a backslash, a non-ASCII letter)
 * may mean something to some shell, so the text goes in that shell's quotes.
 */
const PLAIN_WORD = /^[A-Za-z0-9_./:-]+$/;

/**
 * The text as typed into a shell of the family: one argument, taken literally. Control
 * characters (a line break would run the first line, others act as keystrokes) become blanks;
 * a name such as `my $(id) file.txt` is quoted so that the shell substitutes nothing in it
 * (single quotes for POSIX shells). No line end is added, so nothing runs until the user
 * presses Enter.
 */
export function dropInputText(text: string, kind: ShellKind): string {
  const flat = blankControlCharacters(text);
  if (flat === "" || PLAIN_WORD.test(flat)) return flat;
  return quoteForShell(flat, kind);
}
