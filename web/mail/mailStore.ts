// The mail store: every note of the last 500, in the order recorded, and the switch that pauses
// agent-to-agent mail. Kept under "korvel.mail" and written after every change.

import { create } from "zustand";
import { asArray, isRecord, readPersisted, storageKey, writePersisted } from "../storage/persistence";
import { keptMessage } from "./keptBody";
import type { MailMessage } from "./types";

export const MAIL_LIMIT = 500;
const MAIL_KEY = storageKey("mail");

interface MailRecord {
  messages: MailMessage[];
  paused: boolean;
}

export interface MailStore extends MailRecord {
  record(message: MailMessage): void;
  /** Merges `fields` into the note `id`; a field given as undefined is removed. */
  update(id: string, fields: Partial<MailMessage>): void;
  setPaused(paused: boolean): void;
}

/** What the mail functions read and change of the store, as it is at the moment of reading. */
export interface MailStorePort {
  readonly messages: readonly MailMessage[];
  readonly paused: boolean;
  record(message: MailMessage): void;
  update(id: string, fields: Partial<MailMessage>): void;
}

function readMailRecord(value: unknown): MailRecord | null {
  if (!isRecord(value)) return null;
  const messages = (asArray(value.messages) ?? [])
    .filter((entry): entry is MailMessage => isRecord(entry) && typeof entry.id === "string")
    .map(keptMessage);
  return { messages, paused: value.paused === true };
}

function merged(message: MailMessage, fields: Partial<MailMessage>): MailMessage {
  const next: Record<string, unknown> = { ...message, ...fields };
  for (const [key, value] of Object.entries(next)) if (value === undefined) delete next[key];
  return next as unknown as MailMessage;
}

export const useMailStore = create<MailStore>()((set, get) => {
  const save = () => {
    const { messages, paused } = get();
    writePersisted(MAIL_KEY, { messages, paused });
  };
  return {
    ...readPersisted<MailRecord>(MAIL_KEY, readMailRecord, { messages: [], paused: false }),
    record(message) {
      set({ messages: [...get().messages, keptMessage(message)].slice(-MAIL_LIMIT) });
      save();
    },
    update(id, fields) {
      set({
        messages: get().messages.map((message) => (message.id === id ? keptMessage(merged(message, fields)) : message)),
      });
      save();
    },
    setPaused(paused) {
      set({ paused });
      save();
    },
  };
});

export function mailStorePort(): MailStorePort {
  const store = useMailStore;
  return {
    get messages() {
      return store.getState().messages;
    },
    get paused() {
      return store.getState().paused;
    },
    record: (message) => store.getState().record(message),
    update: (id, fields) => store.getState().update(id, fields),
  };
}
