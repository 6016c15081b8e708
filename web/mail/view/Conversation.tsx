// One conversation: its two participants (and the loop guard's meter between two agents), the
// notes grouped by sender, the banner over notes that wait, and a composer to the first one.

import { useState } from "react";
import { Send } from "lucide-react";
import { baseName } from "../../files/paths";
import { deliverPair, sendFromUser } from "../mailActions";
import { loopGuard } from "../notes";
import { USER_HANDLE, type MailAgent, type MailMessage } from "../types";
import { AgentChip, agentWithHandle, senderColor } from "./AgentChip";
import { enterToSend } from "./enterToSend";
import { relativeTime } from "./relativeTime";
import { cardStatusText, cutNoteText, noteGroups, waitingBanner, type LoopLimit, type MailThread } from "./threads";

export interface ConversationProps {
  thread: MailThread;
  /** Every note of the store, which the loop guard counts over. */
  messages: readonly MailMessage[];
  agents: readonly MailAgent[];
  paused: boolean;
  limit: LoopLimit;
  now: number;
}

function Participant({ handle, agent }: { handle: string; agent: MailAgent | undefined }) {
  if (handle === USER_HANDLE) return <AgentChip handle={handle} />;
  const state = agent ? (agent.live ? "working" : "idle") : "gone from the grid";
  return (
    <span className="flex min-w-0 items-center gap-1.5">
      <AgentChip agent={agent} handle={handle} />
      <span className="truncate text-[11px] text-text-dim max-md:hidden">
        {state}
        {agent?.cwd ? ` · ${baseName(agent.cwd)}` : ""}
      </span>
    </span>
  );
}

function LoopMeter({ count, tripped, limit }: { count: number; tripped: boolean; limit: LoopLimit }) {
  const used = Math.min(count, limit.cap);
  return (
    <span
      className="ml-auto flex shrink-0 items-center gap-2 text-[11px] text-text-dim"
      title={`${used} of ${limit.cap} agent notes used in the last ${limit.minutes} minutes`}
    >
      <span>
        {used} of {limit.cap} notes
      </span>
      <span
        role="meter"
        aria-label="Loop guard"
        aria-valuemin={0}
        aria-valuemax={limit.cap}
        aria-valuenow={used}
        className="flex gap-0.5"
      >
        {Array.from({ length: limit.cap }, (_, cell) => (
          <span
            key={cell}
            data-filled={cell < used ? "true" : undefined}
            className="h-2.5 w-1.5 rounded-sm"
            style={{
              background: cell < used ? (tripped ? "var(--qx-accent-orange)" : "var(--qx-text-2)") : "var(--qx-raised)",
            }}
          />
        ))}
      </span>
    </span>
  );
}

function cardBorder(message: MailMessage): string {
  if (message.status === "held" || message.status === "paused")
    return "border-dashed border-accent-orange/70 text-text-secondary";
  if (message.status === "unroutable") return "border-dashed border-danger/70 text-text-secondary";
  return "border-border text-text-primary";
}

function NoteCard({ message, color, right }: { message: MailMessage; color: string; right: boolean }) {
  const status = cardStatusText(message);
  const cut = cutNoteText(message);
  return (
    <div
      data-mail-note={message.id}
      data-status={message.status}
      className={`relative overflow-hidden rounded-md border bg-surface px-3 py-2 text-xs ${cardBorder(message)}`}
    >
      <span
        aria-hidden="true"
        className={`absolute inset-y-0 w-[3px] ${right ? "right-0" : "left-0"}`}
        style={{ background: color }}
      />
      <div className="qx-selectable whitespace-pre-wrap break-words">{message.body}</div>
      {cut !== null && (
        <div data-mail-cut="" className="qx-selectable mt-1 break-words text-[10px] text-accent-text">
          {cut}
        </div>
      )}
      {status !== null && <div className="mt-1 text-[10px] text-text-dim">{status}</div>}
    </div>
  );
}

function ThreadComposer({ to, agent }: { to: string; agent: MailAgent | undefined }) {
  const [text, setText] = useState("");
  const gone = agent === undefined;
  const send = () => {
    const body = text.trim();
    if (gone || body === "") return;
    void sendFromUser(to, body);
    setText("");
  };
  return (
    <div className="flex shrink-0 items-end gap-2 border-t border-border p-3">
      <textarea
        rows={1}
        aria-label={`Write to ${to}`}
        placeholder={gone ? `${to} is no longer in the grid` : `Write to ${to}…`}
        disabled={gone}
        value={text}
        onChange={(event) => setText(event.target.value)}
        onKeyDown={enterToSend(send)}
        className="qx-selectable min-w-0 flex-1 resize-none rounded-md border border-border bg-base px-2 py-1.5 text-xs text-text-primary outline-none placeholder:text-text-dim focus:border-accent-orange disabled:cursor-not-allowed disabled:opacity-60"
      />
      <button
        type="button"
        aria-label="Send"
        title="Send (Enter)"
        disabled={gone}
        onClick={send}
        className="flex h-7 w-7 shrink-0 items-center justify-center rounded-md bg-accent-orange text-on-accent disabled:cursor-not-allowed disabled:opacity-40"
      >
        <Send size={13} />
      </button>
    </div>
  );
}

export function Conversation({ thread, messages, agents, paused, limit, now }: ConversationProps) {
  const { first, second } = thread;
  const firstAgent = agentWithHandle(agents, first);
  const betweenAgents = first !== USER_HANDLE && second !== USER_HANDLE;
  const guard = betweenAgents ? loopGuard(messages, first, second, now, limit.cap, limit.windowMs) : null;
  const banner = waitingBanner(thread.messages, paused, limit);

  return (
    <section aria-label={`Conversation between ${first} and ${second}`} className="flex min-w-0 flex-1 flex-col">
      <header className="flex h-11 shrink-0 items-center gap-2 border-b border-border px-4 text-xs">
        <Participant handle={first} agent={firstAgent} />
        <span className="text-text-dim">and</span>
        <Participant handle={second} agent={agentWithHandle(agents, second)} />
        {guard && <LoopMeter count={guard.count} tripped={guard.tripped} limit={limit} />}
      </header>
      <div className="flex min-h-0 flex-1 flex-col gap-3 overflow-y-auto p-4">
        {noteGroups(thread.messages).map((group) => {
          const right = group.from === second;
          const color = senderColor(group.from, agentWithHandle(agents, group.from));
          return (
            <div
              key={group.messages[0]!.id}
              data-side={right ? "right" : "left"}
              className={`flex max-w-[82%] flex-col gap-1 ${right ? "items-end self-end" : "items-start self-start"}`}
            >
              <div className="flex items-center gap-1.5 text-[10px] text-text-dim">
                <AgentChip agent={agentWithHandle(agents, group.from)} handle={group.from} size="sm" />
                <span>{relativeTime(group.messages[0]!.at, now)}</span>
              </div>
              {group.messages.map((message) => (
                <NoteCard key={message.id} message={message} color={color} right={right} />
              ))}
            </div>
          );
        })}
        {banner && (
          <div
            role="status"
            className="flex items-center gap-3 rounded-md border border-accent-orange/40 bg-accent-orange/10 px-3 py-2 text-[11px] text-text-secondary"
          >
            <span className="min-w-0 flex-1">{banner.text}</span>
            {banner.deliver && (
              <button
                type="button"
                onClick={() => void deliverPair(thread.key)}
                className="shrink-0 rounded-md border border-accent-orange px-2 py-0.5 text-accent-text hover:bg-accent-orange/15"
              >
                {banner.deliver}
              </button>
            )}
          </div>
        )}
      </div>
      <ThreadComposer key={first} to={first} agent={firstAgent} />
    </section>
  );
}
