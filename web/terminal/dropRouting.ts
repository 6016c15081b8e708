// What a drop onto a terminal types: the dropped path or text, never a keystroke that runs it.

import { blankControlCharacters } from "../agents/typedText";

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
 * The text as typed into the shell: control characters (a line break would run the first line,
 * others act as keystrokes) become blanks, and text with white space is put in double quotes.
 * No line end is added, so nothing runs until the user presses Enter.
 */
export function dropInputText(text: string): string {
  const flat = blankControlCharacters(text);
  return /\s/.test(flat) ? `"${flat}"` : flat;
}
