// The Mail view: every conversation between agents and the user, the switch that pauses agent
// mail, and the selected conversation with its waiting notes and a composer.

import { useState } from "react";
import { Mail } from "lucide-react";
import { setMailPaused } from "../mailActions";
import { MAIL_LOOP_CAP, MAIL_LOOP_WINDOW_MS } from "../mailEnv";
import { useMailStore } from "../mailStore";
import { useRefusedOutboxes, type RefusedOutbox } from "../refusedOutboxes";
import { useMailAgents } from "../roster";
import { Conversation } from "./Conversation";
import { MailEmptyState } from "./MailEmptyState";
import { ThreadList } from "./ThreadList";
import { mailCountText, mailThreads, type LoopLimit } from "./threads";

const LOOP_LIMIT: LoopLimit = {
  cap: MAIL_LOOP_CAP,
  windowMs: MAIL_LOOP_WINDOW_MS,
  minutes: Math.round(MAIL_LOOP_WINDOW_MS / 60_000),
};

function PauseSwitch({ paused }: { paused: boolean }) {
  return (
    <button
      type="button"
      role="switch"
      aria-checked={paused}
      aria-label="Pause agent-to-agent mail"
      onClick={() => void setMailPaused(!paused)}
      className={`flex shrink-0 items-center gap-1.5 rounded-full border px-2 py-0.5 text-[11px] ${
        paused
          ? "border-accent-orange bg-accent-orange/15 text-accent-text"
          : "border-border text-text-secondary hover:text-text-primary"
      }`}
    >
      <span className={`relative h-3 w-5 rounded-full ${paused ? "bg-accent-orange" : "bg-raised"}`}>
        <span
          className={`absolute top-0.5 h-2 w-2 rounded-full bg-white transition-[left] ${paused ? "left-2.5" : "left-0.5"}`}
        />
      </span>
      {paused ? "Paused" : "Pause"}
    </button>
  );
}

/** Outboxes that are links or lie behind one: not watched, nothing in them read or deleted. */
function RefusedOutboxes({ refused }: { refused: readonly RefusedOutbox[] }) {
  if (refused.length === 0) return null;
  return (
    <section
      aria-label="Outboxes not watched"
      className="shrink-0 border-b border-border bg-danger/10 px-4 py-2 text-[11px] text-text-secondary"
    >
      {refused.map((entry) => (
        <p key={`${entry.folder}\n${entry.path}`} className="qx-selectable break-words">
          Mail from agents in {entry.folder} is not read: {entry.message}
        </p>
      ))}
    </section>
  );
}

export function MailView() {
  const agents = useMailAgents();
  const messages = useMailStore((state) => state.messages);
  const paused = useMailStore((state) => state.paused);
  const refused = useRefusedOutboxes((state) => state.refused);
  const [selectedKey, setSelectedKey] = useState<string | null>(null);
  const now = Date.now();
  const threads = mailThreads(messages);
  const selected = threads.find((thread) => thread.key === selectedKey) ?? threads[0];
  const limit = LOOP_LIMIT;

  return (
    <div className="flex h-full min-h-0 flex-col">
      <header className="flex h-10 shrink-0 items-center gap-2 border-b border-border px-4 text-xs">
        <Mail size={14} className="text-accent-orange" />
        <h2 className="text-sm font-medium text-text-primary">Mail</h2>
        <span className="text-text-dim">{mailCountText(messages)}</span>
        <span
          title="Past this, agents wait for you before they keep going"
          className="ml-auto text-text-dim max-md:hidden"
        >
          Agents may trade {limit.cap} notes per {limit.minutes} min
        </span>
        <span className="max-md:ml-auto">
          <PauseSwitch paused={paused} />
        </span>
      </header>
      <RefusedOutboxes refused={refused} />
      {!selected ? (
        <MailEmptyState />
      ) : (
        <div className="flex min-h-0 flex-1">
          <ThreadList
            threads={threads}
            selectedKey={selected.key}
            agents={agents}
            now={now}
            onSelect={setSelectedKey}
          />
          <Conversation
            key={selected.key}
            thread={selected}
            messages={messages}
            agents={agents}
            paused={paused}
            limit={limit}
            now={now}
          />
        </div>
      )}
    </div>
  );
}
