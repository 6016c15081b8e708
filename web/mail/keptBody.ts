// How much of a note's body the mail store keeps.

import type { MailMessage } from "./types";

/**
 * The most of a body the store keeps, in characters. Every note lives in local storage, whose
 * room the page's stores share (about five million characters in all): one note of megabytes
 * would make every later write of the store fail, and the notes since the last write that
 * fitted would be gone at the next start. 500 notes of this size stay well within it.
 */
export const MAIL_BODY_KEPT = 2_000;

/** `message` with its body cut to `MAIL_BODY_KEPT` characters (and its full length noted) when longer. */
export function keptMessage(message: MailMessage): MailMessage {
  const { body } = message;
  if (typeof body !== "string" || body.length <= MAIL_BODY_KEPT) return message;
  // A cut between the two halves of a surrogate pair would leave half a character.
  let end = MAIL_BODY_KEPT;
  const last = body.charCodeAt(end - 1);
  if (last >= 0xd800 && last <= 0xdbff) end--;
  return { ...message, body: body.slice(0, end), fullLength: message.fullLength ?? body.length };
}
