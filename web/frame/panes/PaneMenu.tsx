import { useState } from "react";
import { ArrowRightLeft, Check, Columns2, Send } from "lucide-react";
import type { Pane, PaneKind } from "../../records/workspace";
import type { CommandBlock } from "../../records/commandBlock";
import { frameParts } from "../../seams";
import { useEscape } from "../hooks";
import { menuPlacement } from "../geometry";
import { AT_MAXIMUM_TOOLTIP, PANE_KINDS, SPLIT_TOOLTIP } from "./paneKinds";

/** The header's controls that a narrow pane folds into its menu, and what they do. */
export interface FoldedControls {
  kind: PaneKind;
  largest: boolean;
  setKind(kind: PaneKind): void;
  split(): void;
}

const MENU_WIDTH = 176;

export interface PaneMenuProps {
  tabId: string;
  pane: Pane;
  title: string;
  anchor: { left: number; bottom: number };
  blocks: CommandBlock[];
  working: boolean;
  hasOtherAgents: boolean;
  /** Given when the pane's header folded its kind switch and Split away. */
  folded?: FoldedControls;
  onClose(): void;
}

type Open = "menu" | "handoff" | "message";

export function PaneMenu({
  tabId,
  pane,
  title,
  anchor,
  blocks,
  working,
  hasOtherAgents,
  folded,
  onClose,
}: PaneMenuProps) {
  const [open, setOpen] = useState<Open>("menu");
  useEscape(open === "menu", onClose);
  const { HandoffDialog, MailComposer } = frameParts();
  const actions = { tabId, pane, blocks, working, anchor, onClose };

  if (open === "handoff" && HandoffDialog) return <HandoffDialog {...actions} />;
  if (open === "message" && MailComposer) return <MailComposer {...actions} />;

  const placement = menuPlacement(anchor, { width: window.innerWidth, height: window.innerHeight }, MENU_WIDTH);
  const item =
    "flex w-full items-center gap-2 rounded-md px-2 py-1.5 text-left text-xs text-text-primary hover:bg-raised disabled:opacity-40 disabled:hover:bg-transparent";
  return (
    <div className="fixed inset-0 z-40" onMouseDown={onClose}>
      <div
        role="menu"
        aria-label={`${title} actions`}
        onMouseDown={(event) => event.stopPropagation()}
        className="qx-pop-in absolute rounded-lg border border-border bg-surface p-1 shadow-xl"
        style={{ ...placement, width: MENU_WIDTH }}
      >
        <div className="border-b border-border px-2 pb-1.5 pt-1">
          <div className="truncate text-xs font-medium text-text-primary">{title}</div>
          <div className="qx-selectable truncate text-[10px] text-text-dim" title={pane.cwd ?? "~"}>
            {pane.cwd ?? "~"}
          </div>
        </div>
        {folded && (
          <div role="group" aria-label="Show in this pane" className="mt-1 border-b border-border pb-1">
            {PANE_KINDS.map(({ kind, tooltip, Icon }) => (
              <button
                key={kind}
                type="button"
                role="menuitemradio"
                aria-checked={folded.kind === kind}
                className={item}
                onClick={() => {
                  onClose();
                  folded.setKind(kind);
                }}
              >
                <Icon size={12} className={folded.kind === kind ? "text-accent-orange" : "text-text-secondary"} />
                <span className="flex-1">{tooltip}</span>
                {folded.kind === kind && <Check size={12} className="text-accent-orange" />}
              </button>
            ))}
            <button
              type="button"
              role="menuitem"
              className={item}
              disabled={folded.largest}
              title={folded.largest ? AT_MAXIMUM_TOOLTIP : undefined}
              onClick={() => {
                onClose();
                folded.split();
              }}
            >
              <Columns2 size={12} className="text-text-secondary" /> {SPLIT_TOOLTIP}
            </button>
          </div>
        )}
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
