// Notes read as conversations: one thread per pair of participants, its notes oldest first,
// runs of one sender as groups, and the counts and sentences the Mail view shows about them.

import { pairKey } from "../notes";
import { USER_HANDLE, type MailMessage } from "../types";

export interface MailThread {
  key: string;
  /** The first participant is the one the thread's composer writes to; "you" is never first. */
  first: string;
  second: string;
  /** Oldest first. */
  messages: MailMessage[];
}

export interface NoteGroup {
  from: string;
  messages: MailMessage[];
}

export function threadParticipants(key: string): { first: string; second: string } {
  const bar = key.indexOf("|");
  const a = bar < 0 ? key : key.slice(0, bar);
  const b = bar < 0 ? "" : key.slice(bar + 1);
  return a === USER_HANDLE ? { first: b, second: a } : { first: a, second: b };
}

/** Threads by pair of participants, the one with the newest last note first. */
export function mailThreads(messages: readonly MailMessage[]): MailThread[] {
  const byKey = new Map<string, MailMessage[]>();
  for (const message of messages) {
    const key = pairKey(message.from, message.to);
    const list = byKey.get(key);
    if (list) list.push(message);
    else byKey.set(key, [message]);
  }
  const threads = [...byKey].map(([key, list]): MailThread => {
    const sorted = [...list].sort((a, b) => a.at - b.at);
    return { key, ...threadParticipants(key), messages: sorted };
  });
  const lastAt = (thread: MailThread) => thread.messages[thread.messages.length - 1]!.at;
  return threads.sort((a, b) => lastAt(b) - lastAt(a));
}

/** Consecutive notes of one sender. */
export function noteGroups(messages: readonly MailMessage[]): NoteGroup[] {
  const groups: NoteGroup[] = [];
  for (const message of messages) {
    const last = groups[groups.length - 1];
    if (last && last.from === message.from) last.messages.push(message);
    else groups.push({ from: message.from, messages: [message] });
  }
  return groups;
}

export function isWaiting(message: MailMessage): boolean {
  return message.status === "held" || message.status === "paused";
}

export function waitingCount(messages: readonly MailMessage[]): number {
  return messages.filter(isWaiting).length;
}

/** The Mail view's count: "", "1 message", "3 messages · 2 waiting". */
export function mailCountText(messages: readonly MailMessage[]): string {
  if (messages.length === 0) return "";
  const waiting = waitingCount(messages);
  const count = `${messages.length} message${messages.length === 1 ? "" : "s"}`;
  return waiting > 0 ? `${count} · ${waiting} waiting` : count;
}

export interface LoopLimit {
  cap: number;
  windowMs: number;
  /** The window in whole minutes, as the texts say it. */
  minutes: number;
}

export interface WaitingBanner {
  text: string;
  /** The deliver button's label, when the thread has a paused note. */
  deliver?: string;
}

/** What the thread's banner says about its waiting notes, or null when none waits. */
export function waitingBanner(
  messages: readonly MailMessage[],
  mailPaused: boolean,
  limit: LoopLimit,
): WaitingBanner | null {
  const waiting = waitingCount(messages);
  if (waiting === 0) return null;
  const hasPaused = messages.some((message) => message.status === "paused");
  if (!hasPaused) {
    const lead = waiting === 1 ? "One note is" : `${waiting} notes are`;
    return { text: `${lead} waiting for an agent that is not working right now.` };
  }
  const text = mailPaused
    ? "Agent mail is paused. Unpause above, or deliver this thread's waiting mail now."
    : `These two traded ${limit.cap} notes in ${limit.minutes} minutes, so the rest is waiting for you.`;
  return { text, deliver: `Deliver ${waiting === 1 ? "it" : `${waiting} notes`} now` };
}

/** The line under a waiting or failed card, or null for a delivered one. */
export function cardStatusText(message: MailMessage): string | null {
  switch (message.status) {
    case "paused":
      return "Paused, waiting for you";
    case "held":
      return message.note ?? "Waiting for the agent to be working";
    case "unroutable":
      return message.note ?? "No agent has this name";
    case "delivered":
      return null;
  }
}

/** What a card says under a body the store keeps only the beginning of; null for a whole body. */
export function cutNoteText(message: MailMessage): string | null {
  if (message.fullLength === undefined) return null;
  const kept = message.body.length.toLocaleString("en-US");
  const whole = message.fullLength.toLocaleString("en-US");
  const head = `Cut here: only the first ${kept} of ${whole} characters are kept in Mail.`;
  return message.path !== undefined ? `${head} The whole note is in ${message.path}` : `${head} The rest was not kept.`;
}

/** The first line of a note's body, for the thread list. */
export function firstLine(body: string): string {
  return body.trimStart().split(/\r?\n/)[0] ?? "";
}
