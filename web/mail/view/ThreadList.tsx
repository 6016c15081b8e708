// The column of conversations, newest first: who talks, when last, the last line, what waits.

import type { MailAgent } from "../types";
import { AgentChip, agentWithHandle } from "./AgentChip";
import { relativeTime } from "./relativeTime";
import { firstLine, waitingCount, type MailThread } from "./threads";

export interface ThreadListProps {
  threads: readonly MailThread[];
  selectedKey: string;
  agents: readonly MailAgent[];
  now: number;
  onSelect(key: string): void;
}

function ThreadRow({
  thread,
  selected,
  agents,
  now,
  onSelect,
}: {
  thread: MailThread;
  selected: boolean;
  agents: readonly MailAgent[];
  now: number;
  onSelect(key: string): void;
}) {
  const last = thread.messages[thread.messages.length - 1]!;
  const waiting = waitingCount(thread.messages);
  return (
    <button
      type="button"
      aria-label={`Thread between ${thread.first} and ${thread.second}`}
      aria-current={selected ? "true" : undefined}
      onClick={() => onSelect(thread.key)}
      className={`flex w-full flex-col gap-1 border-b border-border px-3 py-2 text-left ${
        selected ? "bg-raised" : "hover:bg-raised/60"
      }`}
    >
      <span className="flex w-full min-w-0 items-center gap-1">
        <AgentChip agent={agentWithHandle(agents, thread.first)} handle={thread.first} size="sm" />
        <span className="text-text-dim">·</span>
        <AgentChip agent={agentWithHandle(agents, thread.second)} handle={thread.second} size="sm" />
        <span className="ml-auto shrink-0 pl-1 text-[10px] text-text-dim">{relativeTime(last.at, now)}</span>
      </span>
      <span className="flex w-full min-w-0 items-center gap-1.5">
        <span className="min-w-0 flex-1 truncate text-[11px] text-text-dim">
          {last.from}: {firstLine(last.body)}
        </span>
        {waiting > 0 && (
          <span
            title="Waiting to be delivered"
            className="shrink-0 rounded-full bg-accent-orange/15 px-1.5 text-[10px] text-accent-text"
          >
            {waiting}
          </span>
        )}
      </span>
    </button>
  );
}

export function ThreadList({ threads, selectedKey, agents, now, onSelect }: ThreadListProps) {
  return (
    <nav
      aria-label="Threads"
      className="flex w-72 shrink-0 flex-col overflow-y-auto border-r border-border max-md:w-56"
    >
      {threads.map((thread) => (
        <ThreadRow
          key={thread.key}
          thread={thread}
          selected={thread.key === selectedKey}
          agents={agents}
          now={now}
          onSelect={onSelect}
        />
      ))}
    </nav>
  );
}
