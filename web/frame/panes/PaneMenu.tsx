import { useState } from "react";
import { ArrowRightLeft, Send } from "lucide-react";
import type { Pane } from "../../records/workspace";
import type { CommandBlock } from "../../records/commandBlock";
import { frameParts } from "../../seams";
import { useEscape } from "../hooks";
import { menuPlacement } from "../geometry";

export interface PaneMenuProps {
  tabId: string;
  pane: Pane;
  title: string;
  anchor: { left: number; bottom: number };
  blocks: CommandBlock[];
  working: boolean;
  hasOtherAgents: boolean;
  onClose(): void;
}

type Open = "menu" | "handoff" | "message";

export function PaneMenu({ tabId, pane, title, anchor, blocks, working, hasOtherAgents, onClose }: PaneMenuProps) {
  const [open, setOpen] = useState<Open>("menu");
  useEscape(open === "menu", onClose);
  const { HandoffDialog, MailComposer } = frameParts();
  const actions = { tabId, pane, blocks, working, anchor, onClose };

  if (open === "handoff" && HandoffDialog) return <HandoffDialog {...actions} />;
  if (open === "message" && MailComposer) return <MailComposer {...actions} />;

  const placement = menuPlacement(anchor, window.innerHeight);
  const item =
    "flex w-full items-center gap-2 rounded-md px-2 py-1.5 text-left text-xs text-text-primary hover:bg-raised disabled:opacity-40 disabled:hover:bg-transparent";
  return (
    <div className="fixed inset-0 z-40" onMouseDown={onClose}>
      <div
        role="menu"
        aria-label={`${title} actions`}
        onMouseDown={(event) => event.stopPropagation()}
        className="qx-pop-in absolute w-[176px] rounded-lg border border-border bg-surface p-1 shadow-xl"
        style={placement}
      >
        <div className="border-b border-border px-2 pb-1.5 pt-1">
          <div className="truncate text-xs font-medium text-text-primary">{title}</div>
          <div className="qx-selectable truncate text-[10px] text-text-dim" title={pane.cwd ?? "~"}>
            {pane.cwd ?? "~"}
          </div>
        </div>
        <button
          type="button"
          role="menuitem"
          className={`${item} mt-1`}
          disabled={!HandoffDialog}
          onClick={() => setOpen("handoff")}
        >
          <ArrowRightLeft size={12} className="text-accent-orange" /> Hand off…
        </button>
        {hasOtherAgents && (
          <button
            type="button"
            role="menuitem"
            className={item}
            disabled={!MailComposer}
            onClick={() => setOpen("message")}
          >
            <Send size={12} className="text-accent-orange" /> Message an agent…
          </button>
        )}
      </div>
    </div>
  );
}
