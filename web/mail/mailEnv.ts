// The mail environment: how the mail functions reach the rest of the system. Tests pass their
// own; the page's is made by `createMailEnv`.

import type { SavedScratchFile, WriteOptions } from "../agents/scratchFolder";
import { saveUnderKorvel } from "../agents/saveUnderKorvel";
import { sendPaneInput } from "../terminal/paneRegistries";
import { notifyDesktop } from "./notifications";
import { mailRoster } from "./roster";
import type { MailAgent } from "./types";

export const SUBMIT_DELAY_MS = 400;
export const MAIL_LOOP_CAP = 6;
export const MAIL_LOOP_WINDOW_MS = 600_000;

export interface MailEnv {
  agents(): MailAgent[];
  write(name: string, content: string, folder?: string, options?: WriteOptions): Promise<SavedScratchFile>;
  /** Types text into a pane; false when the pane has no terminal. */
  inject(paneId: string, text: string): boolean;
  /** Presses Enter in the pane after SUBMIT_DELAY_MS; settles once it is pressed. */
  submit(paneId: string): Promise<void>;
  now(): number;
  notify(title: string, body: string): void;
  guard?: { cap?: number; windowMs?: number };
}

export function createMailEnv(): MailEnv {
  return {
    agents: mailRoster,
    write: (name, content, folder, options) => saveUnderKorvel(name, content, folder, options),
    inject: sendPaneInput,
    submit: (paneId) =>
      new Promise((resolve) =>
        setTimeout(() => {
          sendPaneInput(paneId, "\r");
          resolve();
        }, SUBMIT_DELAY_MS),
      ),
    now: Date.now,
    notify: (title, body) => void notifyDesktop(title, body),
  };
}
