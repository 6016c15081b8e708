// What the user does with mail from the Mail view and the composer, over the page's store and
// mail environment: write to an agent, pause and unpause agent mail, deliver one pair's notes.

import { releasePair, releasePausedMail, sendMail } from "./delivery";
import { createMailEnv } from "./mailEnv";
import { mailStorePort, useMailStore } from "./mailStore";
import { USER_HANDLE, type MailMessage } from "./types";

export function sendFromUser(to: string, body: string): Promise<MailMessage> {
  return sendMail(mailStorePort(), createMailEnv(), USER_HANDLE, to, body);
}

/** Turning the switch off hands the notes it held back to delivery, loop guard and all. */
export function setMailPaused(paused: boolean): Promise<number> {
  useMailStore.getState().setPaused(paused);
  return paused ? Promise.resolve(0) : releasePausedMail(mailStorePort(), createMailEnv());
}

/** Delivers the pair's paused notes, whatever the switch and the loop guard say. */
export function deliverPair(key: string): Promise<number> {
  return releasePair(mailStorePort(), createMailEnv(), key);
}
