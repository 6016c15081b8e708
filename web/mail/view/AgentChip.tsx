// A mail handle as a small rounded chip: a dot in the agent's colour, the handle, and for a
// roster agent a second dot that says whether it is working. Clickable chips are radio buttons.

import { USER_HANDLE, type MailAgent } from "../types";

export interface AgentChipProps {
  agent?: MailAgent | undefined;
  /** Shown when there is no roster agent. */
  handle?: string | undefined;
  selected?: boolean;
  onClick?: () => void;
  size?: "md" | "sm";
}

/** The roster agent that has the handle now, if any. */
export function agentWithHandle(agents: readonly MailAgent[], handle: string): MailAgent | undefined {
  return agents.find((agent) => agent.handle === handle);
}

/** The colour a sender is drawn in: the user's, its roster agent's, or dim when it has none. */
export function senderColor(handle: string, agent: MailAgent | undefined): string {
  if (handle === USER_HANDLE) return "var(--qx-text-2)";
  return agent?.color ?? "var(--qx-text-dim)";
}

export function AgentChip({ agent, handle, selected = false, onClick, size = "md" }: AgentChipProps) {
  const label = agent?.handle ?? handle ?? "?";
  const small = size === "sm";
  const outline = selected
    ? "border-accent-orange bg-accent-orange/15 text-accent-text"
    : "border-border text-text-primary";
  const shape = `inline-flex max-w-full shrink-0 items-center rounded-full border ${outline} ${
    small ? "gap-1 px-1.5 py-px text-[10px]" : "gap-1.5 px-2 py-0.5 text-[11px]"
  }`;
  const content = (
    <>
      <span
        aria-hidden="true"
        className={`shrink-0 rounded-full ${small ? "h-1.5 w-1.5" : "h-2 w-2"}`}
        style={{ background: senderColor(label, agent) }}
      />
      <span className="truncate font-mono">{label}</span>
      {agent && (
        <span
          role="img"
          aria-label={agent.live ? "working" : "idle"}
          title={`${agent.name} is ${agent.live ? "working" : "idle"}`}
          className="h-1 w-1 shrink-0 rounded-full"
          style={{ background: agent.live ? "var(--qx-success)" : "var(--qx-text-dim)" }}
        />
      )}
    </>
  );
  if (!onClick) return <span className={shape}>{content}</span>;
  return (
    <button
      type="button"
      role="radio"
      aria-checked={selected}
      title={agent?.name ?? label}
      onClick={onClick}
      className={`${shape} ${selected ? "" : "hover:border-text-dim"}`}
    >
      {content}
    </button>
  );
}
