import { useCallback, useRef, useState, type MouseEvent, type ReactNode } from "react";
import { Columns2, Ellipsis, GitBranch, Globe, Mail, MessagesSquare, Sparkles, SquareTerminal, X } from "lucide-react";
import { useWorkspaceStore } from "../../workspace/store";
import { baseName } from "../../files/paths";
import type { Pane } from "../../records/workspace";
import type { CommandBlock } from "../../records/commandBlock";
import { summarizeBlocks, type BlocksSummary } from "../../terminal/blocks/summarizeBlocks";
import { openPreview } from "../../preview/previewStore";
import { frameParts, type AssistantContext } from "../../seams";
import { waitingMailTitle } from "../confirmations";
import { PulsingDot } from "../../art/ClockMotion";
import { EmptyState } from "../../art/EmptyState";
import { PaneMenu, type FoldedControls } from "./PaneMenu";
import { AT_MAXIMUM_TOOLTIP, PANE_KINDS, SPLIT_TOOLTIP } from "./paneKinds";
import { paneTitle, statusText } from "./gridLogic";

export interface PaneChromeProps {
  tabId: string;
  pane: Pane;
  active: boolean;
  foreground: boolean;
  largest: boolean;
  onFocus(): void;
  onBlocksChange?(paneId: string, blocks: CommandBlock[]): void;
  getAssistantContext?: () => AssistantContext;
}

const IDLE: BlocksSummary = { working: false, autoMode: false, needsInput: false };

// Controls of the header act on their own: a press on them does not reach the pane's handler.
const keepPress = (event: MouseEvent) => event.stopPropagation();

function HeaderButton({
  label,
  tooltip,
  onClick,
  disabled,
  highlighted,
  children,
}: {
  label: string;
  tooltip: string;
  onClick(event: MouseEvent<HTMLButtonElement>): void;
  disabled?: boolean;
  highlighted?: boolean;
  children: ReactNode;
}) {
  return (
    <button
      type="button"
      aria-label={label}
      title={tooltip}
      disabled={disabled}
      aria-pressed={highlighted}
      onMouseDown={keepPress}
      onClick={onClick}
      className={`qx-iconbtn flex h-6 w-6 shrink-0 items-center justify-center rounded-md @max-[16rem]:w-5 @max-[5rem]:w-4 ${
        highlighted ? "bg-raised text-accent-orange" : "text-text-secondary hover:bg-raised hover:text-text-primary"
      } disabled:cursor-not-allowed disabled:opacity-35 disabled:hover:bg-transparent`}
    >
      {children}
    </button>
  );
}

export function PaneChrome({
  tabId,
  pane,
  active,
  foreground,
  largest,
  onFocus,
  onBlocksChange,
  getAssistantContext,
}: PaneChromeProps) {
  const parts = frameParts();
  const roster = parts.useMailRoster();
  const [summary, setSummary] = useState<BlocksSummary>(IDLE);
  const lastBlocks = useRef<CommandBlock[]>([]);
  const [menu, setMenu] = useState<{ left: number; bottom: number; folded: boolean } | null>(null);
  const foldRef = useRef<HTMLSpanElement>(null);
  const kind = pane.kind ?? "terminal";
  const title = paneTitle(pane);
  const handle = roster.handleOf(pane.id);
  const waiting = handle ? roster.waitingFor(handle) : 0;

  const makeActive = () => useWorkspaceStore.getState().setActivePaneIn(tabId, pane.id);
  const folded: FoldedControls = {
    kind,
    largest,
    setKind: (option) => {
      makeActive();
      useWorkspaceStore.getState().setPaneKindIn(tabId, pane.id, option);
    },
    split: () => {
      makeActive();
      useWorkspaceStore.getState().splitPaneIn(tabId, pane.cwd);
    },
  };

  const blocksChanged = useCallback(
    (blocks: CommandBlock[]) => {
      lastBlocks.current = blocks;
      setSummary(summarizeBlocks({ blocks }));
      if (pane.worktree) parts.maybeSnapshot(pane.id, pane.worktree.path, blocks);
      onBlocksChange?.(pane.id, blocks);
    },
    [pane.id, pane.worktree, onBlocksChange, parts],
  );

  const border = active
    ? "var(--qx-border-active)"
    : summary.working
      ? "color-mix(in srgb, var(--qx-success) 55%, var(--qx-border))"
      : "var(--qx-border)";

  const Terminal = parts.TerminalPane;
  const Browser = parts.BrowserPreview;
  const Thread = parts.AssistantPanel;

  return (
    <section
      data-pane-chrome={pane.id}
      data-active={active ? "true" : "false"}
      aria-label={`${title} pane`}
      className="@container flex h-full min-h-0 flex-col overflow-hidden rounded-lg border"
      style={{
        borderColor: border,
        boxShadow: active ? "var(--qx-shadow-active)" : "none",
        background: "color-mix(in srgb, var(--qx-surface) 60%, transparent)",
        transition: "border-color 150ms var(--ease-out), box-shadow 150ms var(--ease-out)",
      }}
    >
      {/* The title and the agent's name get the room first: in a narrow pane the folder label
          gives way before them, and below 24rem the kind switch and Split fold into the pane's
          menu, leaving the menu and Close in the header; a pane too narrow for even a cut title
          (Fourteen in the smallest window) shows only those two, the menu naming the pane. */}
      <header className="flex h-8 shrink-0 items-center gap-2 overflow-hidden border-b border-border px-2 text-xs @max-[16rem]:gap-1 @max-[16rem]:px-1.5 @max-[5rem]:gap-0 @max-[5rem]:px-0.5">
        <span
          data-pane-title
          title={title}
          className="flex min-w-0 items-center gap-1.5 rounded-full bg-raised px-2 py-0.5 text-text-primary @max-[10rem]:px-1.5 @max-[5rem]:hidden"
        >
          {pane.agentConfig ? (
            <Sparkles size={12} className="shrink-0 text-accent-orange @max-[8rem]:hidden" />
          ) : (
            <SquareTerminal size={12} className="shrink-0 text-text-secondary @max-[8rem]:hidden" />
          )}
          <span className="truncate font-medium">{title}</span>
        </span>
        {handle && (
          <span
            title="This agent's mail handle"
            className="min-w-0 shrink-[8] truncate font-mono text-[11px] text-text-secondary @max-[5rem]:hidden"
          >
            {handle}
          </span>
        )}
        {handle && waiting > 0 && (
          <span
            title={waitingMailTitle(waiting)}
            aria-label={`${waiting} notes waiting`}
            className="flex shrink-0 items-center gap-1 rounded-full bg-accent-orange/15 px-1.5 text-[10px] text-accent-text @max-[5rem]:hidden"
          >
            <Mail size={10} />
            {waiting}
          </span>
        )}
        <span className="min-w-0 shrink-[64] truncate text-text-dim @max-[14rem]:hidden">
          · {pane.cwd ? baseName(pane.cwd) : "~"}
        </span>
        <span className="ml-auto flex shrink-0 items-center gap-0.5 @max-[16rem]:gap-0">
          <span ref={foldRef} data-pane-folding className="flex items-center gap-0.5 @max-[24rem]:hidden">
            {PANE_KINDS.map(({ kind: option, label, tooltip, Icon }) => (
              <HeaderButton
                key={option}
                label={label}
                tooltip={tooltip}
                highlighted={kind === option}
                onClick={() => folded.setKind(option)}
              >
                <Icon size={13} />
              </HeaderButton>
            ))}
            <span className="mx-1 h-3.5 w-px bg-border" />
            <HeaderButton
              label="Split"
              tooltip={largest ? AT_MAXIMUM_TOOLTIP : SPLIT_TOOLTIP}
              disabled={largest}
              onClick={folded.split}
            >
              <Columns2 size={13} />
            </HeaderButton>
          </span>
          <HeaderButton
            label="Pane menu"
            tooltip="More actions"
            highlighted={menu !== null}
            onClick={(event) => {
              makeActive();
              const box = event.currentTarget.getBoundingClientRect();
              // What the header folded away shows in the menu instead.
              const hidden = foldRef.current !== null && getComputedStyle(foldRef.current).display === "none";
              setMenu(menu ? null : { left: box.left, bottom: box.bottom, folded: hidden });
            }}
          >
            <Ellipsis size={13} />
          </HeaderButton>
          <HeaderButton
            label="Close pane"
            tooltip="Close pane"
            onClick={() => useWorkspaceStore.getState().closePaneIn(tabId, pane.id)}
          >
            <X size={13} />
          </HeaderButton>
        </span>
      </header>

      {/* Clipped: in a narrow pane a view taller than the body (the preview's empty page) would
          otherwise spill over the header and cover its buttons. */}
      <div className="relative min-h-0 flex-1 overflow-hidden">
        <div className="absolute inset-0" style={{ visibility: kind === "terminal" ? "inherit" : "hidden" }}>
          {Terminal ? (
            <Terminal
              paneId={pane.id}
              {...(pane.cwd !== undefined ? { cwd: pane.cwd } : {})}
              {...(pane.agentConfig !== undefined ? { agentConfig: pane.agentConfig } : {})}
              respawns={pane.respawns ?? 0}
              active={active && kind === "terminal"}
              foreground={foreground && kind === "terminal"}
              onFocus={onFocus}
              onBlocksChange={blocksChanged}
            />
          ) : (
            <EmptyState
              icon={SquareTerminal}
              title={pane.cwd ? baseName(pane.cwd) : "Home folder"}
              hint="The shell of this pane starts here."
            />
          )}
        </div>
        {kind === "browser" && (
          <div className="absolute inset-0">
            {Browser ? (
              <Browser />
            ) : (
              <EmptyState icon={Globe} title="Browser preview" hint="Pages you open in the preview show here." />
            )}
          </div>
        )}
        {kind === "thread" && (
          <div className="absolute inset-0">
            {Thread ? (
              <Thread {...(getAssistantContext ? { getAssistantContext } : {})} />
            ) : (
              <EmptyState icon={MessagesSquare} title="Thread" hint="A conversation with the assistant shows here." />
            )}
          </div>
        )}
      </div>

      <footer className="flex h-6 shrink-0 items-center gap-1.5 border-t border-border px-2 text-[11px] text-text-secondary">
        <PulsingDot
          pulsing={summary.needsInput || summary.working}
          className="h-1.5 w-1.5 shrink-0 rounded-full"
          style={{
            background: summary.needsInput
              ? "var(--qx-accent-orange)"
              : summary.working
                ? "var(--qx-success)"
                : "var(--qx-text-dim)",
          }}
        />
        <span className={`truncate ${pane.agentConfig ? "text-accent-text" : ""}`}>
          {pane.cwd ? baseName(pane.cwd) : "~"}
        </span>
        {pane.worktree && (
          <span className="flex min-w-0 items-center gap-1 text-text-dim">
            <GitBranch size={10} className="shrink-0" />
            <span className="truncate">{pane.worktree.branch}</span>
          </span>
        )}
        <span className="text-text-dim">·</span>
        <span
          data-pane-status
          {...(summary.needsInput ? { title: "The output looks like a prompt waiting on you (heuristic)" } : {})}
          className={summary.needsInput ? "text-accent-text" : summary.working ? "text-success" : ""}
        >
          {statusText(summary)}
        </span>
        {summary.previewUrl && (
          <button
            type="button"
            title={`Open ${summary.previewUrl} in the embedded browser`}
            onMouseDown={keepPress}
            onClick={() => openPreview(summary.previewUrl as string)}
            className="flex items-center gap-1 rounded px-1 text-accent-text hover:bg-raised"
          >
            <Globe size={10} /> preview
          </button>
        )}
        {pane.agentConfig && (
          <span className="ml-auto min-w-0 truncate font-mono text-text-dim">{pane.agentConfig.cliCommand}</span>
        )}
      </footer>

      {menu && (
        <PaneMenu
          tabId={tabId}
          pane={pane}
          title={title}
          anchor={menu}
          {...(menu.folded ? { folded } : {})}
          blocks={lastBlocks.current}
          working={summary.working}
          hasOtherAgents={roster.hasOtherAgents(pane.id)}
          onClose={() => setMenu(null)}
        />
      )}
    </section>
  );
}
