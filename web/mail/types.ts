// The records of agent mail: a note, and one agent of the roster.

/** The mail handle of the user; every other handle is an agent's. */
export const USER_HANDLE = "you";

export type MailStatus = "held" | "delivered" | "paused" | "unroutable";

export interface MailMessage {
  id: string;
  /** Time of sending, milliseconds since the epoch. */
  at: number;
  from: string;
  to: string;
  body: string;
  status: MailStatus;
  /** Why the note waits or failed; cleared on delivery. */
  note?: string;
  /** Full path of the inbox note file; absent for notes to the user and unsaved ones. */
  path?: string;
  /**
   * The body's length in characters when the store keeps only its beginning (`body`); the
   * note file at `path`, when there is one, holds the whole.
   */
  fullLength?: number;
  /** The pane the note was addressed to: handles are recomputed and can move to another pane. */
  paneId?: string;
}

export interface MailAgent {
  paneId: string;
  tabId: string;
  handle: string;
  name: string;
  /** The pane's folder, else the home folder; absent until the home folder is known. */
  cwd?: string;
  /** Waits at its own input prompt and can take a note now. */
  live: boolean;
  color: string;
}
