// The popover the pane menu opens to write to another agent: pick a recipient, write, send.
// It stands in the window itself (a portal), so the pane it came from neither clips nor moves it.

import { useState, type KeyboardEvent } from "react";
import { createPortal } from "react-dom";
import { Mail, Send, X } from "lucide-react";
import type { MailAgent } from "../types";
import { AgentChip } from "./AgentChip";
import { composerHint, composerPlacement, composerRecipients } from "./composerRules";
import { enterToSend } from "./enterToSend";

export interface MessageComposerProps {
  anchor: { left: number; bottom: number };
  from?: MailAgent | undefined;
  agents: readonly MailAgent[];
  defaultTo?: string | undefined;
  onSend(to: string, text: string): void;
  onClose(): void;
}

export function MessageComposer({ anchor, from, agents, defaultTo, onSend, onClose }: MessageComposerProps) {
  const recipients = composerRecipients(agents, from);
  // The choice is kept by pane: handles are recomputed when panes come and go, and a handle
  // chosen for one agent may by then name another.
  const [chosenPane, setChosenPane] = useState<string | undefined>(
    () => (recipients.find((agent) => agent.handle === defaultTo) ?? recipients[0])?.paneId,
  );
  const [text, setText] = useState("");
  const recipient = recipients.find((agent) => agent.paneId === chosenPane);
  const canSend = recipient !== undefined && text.trim() !== "";

  const send = () => {
    if (!recipient || text.trim() === "") return;
    onSend(recipient.handle, text.trim());
  };
  const onDialogKey = (event: KeyboardEvent) => {
    if (event.key !== "Escape") return;
    event.stopPropagation();
    onClose();
  };

  const placement = composerPlacement(anchor, { width: window.innerWidth, height: window.innerHeight });
  return createPortal(
    <div className="fixed inset-0 z-50" onMouseDown={onClose}>
      <div
        role="dialog"
        aria-label="Send mail to an agent"
        // Focusable, so that a press anywhere inside keeps the focus here and Escape still closes.
        tabIndex={-1}
        onMouseDown={(event) => event.stopPropagation()}
        onKeyDown={onDialogKey}
        className="qx-pop-in absolute flex flex-col gap-2 rounded-lg outline-none border border-border bg-surface p-3 shadow-xl"
        style={placement}
      >
        <div className="flex items-center gap-2 text-xs font-medium text-text-primary">
          <Mail size={13} className="text-accent-orange" />
          <span>Message an agent</span>
          <button
            type="button"
            aria-label="Close"
            title="Close"
            onClick={onClose}
            className="ml-auto flex h-5 w-5 items-center justify-center rounded text-text-secondary hover:bg-raised hover:text-text-primary"
          >
            <X size={12} />
          </button>
        </div>
        <div className="flex items-start gap-2 text-[11px]">
          <span className="pt-0.5 text-text-secondary">To</span>
          {recipients.length === 0 ? (
            <span className="text-text-dim">
              No other agent is running. Launch one in another pane and it will show up here.
            </span>
          ) : (
            <div role="radiogroup" aria-label="Recipient" className="flex min-w-0 flex-wrap gap-1">
              {recipients.map((agent) => (
                <AgentChip
                  key={agent.paneId}
                  agent={agent}
                  selected={agent.paneId === chosenPane}
                  onClick={() => setChosenPane(agent.paneId)}
                />
              ))}
            </div>
          )}
        </div>
        <textarea
          autoFocus
          rows={4}
          value={text}
          onChange={(event) => setText(event.target.value)}
          onKeyDown={enterToSend(send)}
          placeholder={recipient ? `Tell ${recipient.handle} what you need…` : "Your message"}
          className="qx-selectable w-full resize-none rounded-md border border-border bg-base px-2 py-1.5 text-xs text-text-primary outline-none placeholder:text-text-dim focus:border-accent-orange"
        />
        <div className="flex items-center gap-2">
          <span className="min-w-0 flex-1 text-[10px] leading-snug text-text-dim">{composerHint(recipient)}</span>
          <button
            type="button"
            title="Send (Enter)"
            disabled={!canSend}
            onClick={send}
            className="flex shrink-0 items-center gap-1 rounded-md bg-accent-orange px-2.5 py-1 text-[11px] font-medium text-on-accent disabled:cursor-not-allowed disabled:opacity-40"
          >
            <Send size={11} /> Send
          </button>
        </div>
      </div>
    </div>,
    document.body,
  );
}
