// The conversation a panel sends with a new message, and the pace prefix of the house model.

export type Role = "user" | "assistant";

export interface ChatMessage {
  role: Role;
  content: string;
}

export const HISTORY_EXCHANGES = 20;

/** What a panel's log holds of a message, as far as the history cares. */
export interface LoggedMessage {
  role: Role;
  text: string;
  error: boolean;
}

/**
 * The last 20 exchanges of the log that have text and are no errors, then the new message;
 * nothing before the first user message, and neighbours of one role merged into one.
 */
export function historyOf(log: readonly LoggedMessage[], next: string): ChatMessage[] {
  const kept = log
    .filter((message) => message.text !== "" && !message.error)
    .slice(-HISTORY_EXCHANGES * 2)
    .map((message): ChatMessage => ({ role: message.role, content: message.text }));
  kept.push({ role: "user", content: next });
  const firstUser = kept.findIndex((message) => message.role === "user");
  const merged: ChatMessage[] = [];
  for (const message of kept.slice(firstUser)) {
    const last = merged.at(-1);
    if (last && last.role === message.role) last.content = `${last.content}\n${message.content}`;
    else merged.push({ ...message });
  }
  return merged;
}

export type Pace = "fast" | "deep";

const PACE_PREFIX = /^\s*\/(fast|deep)(\s|$)/i;

/** The text sent to the house model: as typed when it names a pace itself, else with the pace in front. */
export function withPace(text: string, pace: Pace): string {
  return PACE_PREFIX.test(text) ? text : `/${pace} ${text}`;
}
