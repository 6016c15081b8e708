// The formats of mail notes: the inbox note file and its name, the pointer line typed into the
// recipient's terminal, the outbox note an agent writes, and the loop guard over sent notes.

import { USER_HANDLE, type MailMessage } from "./types";

export const INBOX_FOLDER = "mail/inbox";
export const OUTBOX_FOLDER = "mail/outbox";
const SCRATCH_INBOX = "/.korvel/mail/inbox/";
const REPLY_FILE = ".korvel/mail/outbox/reply.md";

const HANDLE = "[A-Za-z0-9][A-Za-z0-9-]*";
const FIRST_LINE = new RegExp(`^to:\\s*(${HANDLE})\\s*$`, "i");
const HEADER = /^([A-Za-z][A-Za-z_-]*):(.*)$/;
const IS_HANDLE = new RegExp(`^${HANDLE}$`);
const INBOX_NAME = new RegExp(`^\\d+-(${HANDLE}?)-to-(${HANDLE})\\.md$`, "i");

function spoken(handle: string): string {
  return handle === USER_HANDLE ? "the user" : handle;
}

export function inboxFileName(at: number, from: string, to: string): string {
  return `${at}-${from}-to-${to}.md`;
}

export function inboxNoteText(message: Pick<MailMessage, "at" | "from" | "to" | "body">): string {
  return [
    `# Message from ${spoken(message.from)}`,
    "",
    `to: ${message.to}`,
    `from: ${message.from}`,
    `sent: ${new Date(message.at).toISOString()}`,
    `reply: write a file into .korvel/mail/outbox/ with first line "to: ${message.from}" and second line "from: ${message.to}"`,
    "",
    message.body.trim(),
    "",
  ].join("\n");
}

/** The line that tells the recipient where its note lies and how to answer it. */
export function mailPointerLine(from: string, to: string, path: string): string {
  const second = from === USER_HANDLE ? "" : ` and second line "from: ${to}"`;
  return (
    `Mail from ${spoken(from)}: read ${path} and act on it.` +
    ` To reply, write ${REPLY_FILE} with first line "to: ${from}"${second}.`
  );
}

function slashed(path: string): string {
  return path.replace(/\\/g, "/");
}

/**
 * The path to name in the pointer line: relative to the recipient's folder when the note lies
 * in that folder's scratch folder, else the note's full path.
 */
export function inboxPointerPath(path: string, recipientFolder: string | undefined): string {
  const note = slashed(path);
  const at = note.indexOf(SCRATCH_INBOX);
  if (at < 0 || recipientFolder === undefined) return path;
  const folder = slashed(recipientFolder).replace(/\/$/, "");
  return note.slice(0, at) === folder ? note.slice(at + 1) : path;
}

export interface OutboxNote {
  to: string;
  /** The sender the note claims to be from. */
  from?: string;
  body: string;
}

function parseHeaded(text: string): OutboxNote | null {
  const lines = text.split(/\r?\n/);
  let index = 0;
  while (index < lines.length && (lines[index]!.trim() === "" || lines[index]!.trim().startsWith("#"))) index++;
  const to = FIRST_LINE.exec(lines[index]?.trim() ?? "")?.[1];
  if (to === undefined) return null;
  let from: string | undefined;
  for (index++; index < lines.length; index++) {
    const line = lines[index]!.trim();
    if (line === "") continue;
    const header = HEADER.exec(line);
    if (!header) break;
    const name = header[1]!.toLowerCase();
    if (name === "to") {
      index++;
      break;
    }
    const value = header[2]!.trim();
    if (name === "from" && IS_HANDLE.test(value)) from = value.toLowerCase();
  }
  const body = lines.slice(index).join("\n").trim();
  if (body === "") return null;
  return { to: to.toLowerCase(), ...(from !== undefined ? { from } : {}), body };
}

/**
 * An outbox file read as a note, or null when it is none. A file without the "to:" line that is
 * named like an inbox note goes between the two handles of its name, its whole text the body.
 */
export function parseOutboxNote(text: string, fileName: string): OutboxNote | null {
  const headed = parseHeaded(text);
  if (headed) return headed;
  const named = INBOX_NAME.exec(fileName);
  const body = text.trim();
  if (!named || body === "") return null;
  return { from: named[1]!.toLowerCase(), to: named[2]!.toLowerCase(), body };
}

export function pairKey(a: string, b: string): string {
  return [a, b].sort().join("|");
}

export interface LoopGuardResult {
  tripped: boolean;
  count: number;
}

/** Delivered notes between the two agents, either way, within the window before `now`. */
export function loopGuard(
  messages: readonly MailMessage[],
  a: string,
  b: string,
  now: number,
  cap: number,
  windowMs: number,
): LoopGuardResult {
  const key = pairKey(a, b);
  const count = messages.filter(
    (message) =>
      message.status === "delivered" &&
      message.from !== USER_HANDLE &&
      message.to !== USER_HANDLE &&
      pairKey(message.from, message.to) === key &&
      now - message.at <= windowMs,
  ).length;
  return { tripped: count >= cap, count };
}
