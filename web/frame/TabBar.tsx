import { useEffect, useRef, useState } from "react";
import { Plus, X } from "lucide-react";
import { useWorkspaceStore } from "../workspace/store";
import type { Tab } from "../records/workspace";
import type { CommandBlock } from "../records/commandBlock";
import { isPaneWorking } from "../terminal/blocks/summarizeBlocks";
import { useEditorStore } from "../editor/editorStore";
import { askConfirm } from "../bridge/askConfirm";
import { CLOSING_WORKING_PANE_QUESTION } from "./confirmations";
import { isInTerminal } from "../records/editable";
import { cyclePaneId, routeShortcut, shortcutGroup, startsInEditable, swallow } from "./shortcuts";
import { TAB_COLOR_CSS } from "../records/tabColors";
import { closeTabQuestion, tabDot, workingAgentCount } from "./panes/gridLogic";

export type BlocksByTab = ReadonlyMap<string, ReadonlyMap<string, CommandBlock[]>>;

const NO_BLOCKS: ReadonlyMap<string, CommandBlock[]> = new Map();

async function closeTabAsking(tabId: string, blocksByTab: BlocksByTab, fromTerminal = false): Promise<void> {
  const tab = useWorkspaceStore.getState().tabById(tabId);
  if (!tab) return;
  const question = closeTabQuestion(tab.panes, blocksByTab.get(tabId) ?? NO_BLOCKS, isPaneWorking, fromTerminal);
  if (question !== null && !(await askConfirm(question))) return;
  useWorkspaceStore.getState().closeTab(tabId);
}

async function closeActivePaneAsking(blocksByTab: BlocksByTab): Promise<void> {
  const tab = useWorkspaceStore.getState().activeTab();
  const paneId = tab.activePaneId ?? tab.panes[0]?.id;
  if (!paneId) return;
  const blocks = blocksByTab.get(tab.id)?.get(paneId) ?? [];
  if (isPaneWorking(blocks) && !(await askConfirm(CLOSING_WORKING_PANE_QUESTION))) return;
  useWorkspaceStore.getState().closePaneIn(tab.id, paneId);
}

// The tab and pane shortcuts, taken in the capture phase so that a focused terminal never
// also receives a key the application acts on.
function useTabShortcuts(blocksByTab: BlocksByTab): void {
  const blocks = useRef(blocksByTab);
  blocks.current = blocksByTab;
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      const store = useWorkspaceStore.getState();
      const tab = store.activeTab();
      const action = routeShortcut(event, {
        view: store.view,
        inEditable: startsInEditable(event.target),
        hasActiveEditorPath: useEditorStore.getState().activePath !== null,
        activeTabHasPanes: tab.panes.length > 0,
      });
      if (!action || shortcutGroup(action) !== "tabs") return;
      swallow(event);
      switch (action.kind) {
        case "newTab":
          store.newTab();
          break;
        case "closeTab":
          void closeTabAsking(tab.id, blocks.current, isInTerminal(event.target));
          break;
        case "switchTab":
          store.switchTabByIndex(action.index);
          break;
        case "splitPane": {
          const active = tab.panes.find((pane) => pane.id === tab.activePaneId);
          store.splitPaneIn(tab.id, active?.cwd);
          break;
        }
        case "cyclePane": {
          const next = cyclePaneId(
            tab.panes.map((pane) => pane.id),
            tab.activePaneId,
            action.direction,
          );
          if (next) store.setActivePaneIn(tab.id, next);
          break;
        }
        case "closePane":
          void closeActivePaneAsking(blocks.current);
          break;
      }
    };
    window.addEventListener("keydown", onKey, true);
    return () => window.removeEventListener("keydown", onKey, true);
  }, []);
}

const DOT_COLOR = {
  red: "var(--qx-accent-red)",
  orange: "var(--qx-accent-orange)",
  green: "var(--qx-success)",
} as const;

export interface TabChipProps {
  tab: Tab;
  active: boolean;
  blocksByPane: ReadonlyMap<string, CommandBlock[]>;
  onClick(): void;
  onClose(): void;
  onRename(title: string): void;
}

function TabChip({ tab, active, blocksByPane, onClick, onClose, onRename }: TabChipProps) {
  const [editing, setEditing] = useState(false);
  const input = useRef<HTMLInputElement | null>(null);
  const working = workingAgentCount(tab.panes, blocksByPane, isPaneWorking);
  const color = TAB_COLOR_CSS[tab.color];

  useEffect(() => {
    if (editing) input.current?.select();
  }, [editing]);

  function finish(save: boolean) {
    const text = input.current?.value.trim() ?? "";
    setEditing(false);
    if (save && text !== "") onRename(text);
  }

  return (
    <div
      role="tab"
      aria-selected={active}
      data-tab-id={tab.id}
      onClick={onClick}
      onDoubleClick={() => setEditing(true)}
      className={`group relative flex h-8 shrink-0 cursor-default items-center gap-2 rounded-t-md border-b-2 px-3 text-xs transition-colors ${
        active
          ? "bg-base text-text-primary"
          : "border-transparent text-text-secondary hover:bg-raised/60 hover:text-text-primary"
      }`}
      style={active ? { borderBottomColor: color, boxShadow: `0 6px 16px -10px ${color}` } : undefined}
    >
      <span
        aria-hidden="true"
        className="h-1.5 w-1.5 shrink-0 rounded-full"
        style={{ background: DOT_COLOR[tabDot(tab, blocksByPane, isPaneWorking)] }}
      />
      {editing ? (
        <input
          ref={input}
          aria-label="Tab title"
          defaultValue={tab.title}
          autoFocus
          onClick={(event) => event.stopPropagation()}
          onBlur={() => finish(true)}
          onKeyDown={(event) => {
            if (event.key === "Enter") finish(true);
            else if (event.key === "Escape") finish(false);
          }}
          className="w-28 rounded border border-accent-orange bg-surface px-1 text-xs text-text-primary outline-none"
        />
      ) : (
        <span className="max-w-[10rem] truncate">{tab.title}</span>
      )}
      {working > 0 && (
        <span title="Working agents" className="rounded-full bg-accent-orange/20 px-1.5 text-[10px] text-accent-text">
          {working}
        </span>
      )}
      <span title="Panes" className="rounded-full bg-raised px-1.5 text-[10px] text-text-secondary">
        {tab.panes.length}
      </span>
      <button
        type="button"
        aria-label="Close tab"
        title="Close tab"
        onClick={(event) => {
          event.stopPropagation();
          onClose();
        }}
        className="flex h-4 w-4 items-center justify-center rounded text-text-dim opacity-0 hover:bg-raised hover:text-text-primary group-hover:opacity-100"
      >
        <X size={11} />
      </button>
    </div>
  );
}

export function TabBar({ blocksByTab }: { blocksByTab: BlocksByTab }) {
  const tabs = useWorkspaceStore((state) => state.tabs);
  const activeTabId = useWorkspaceStore((state) => state.activeTabId);
  useTabShortcuts(blocksByTab);

  return (
    <div
      role="tablist"
      aria-label="Workspace tabs"
      className="qx-scroll-thin flex h-9 shrink-0 items-end gap-0.5 overflow-x-auto overflow-y-hidden border-b border-border bg-surface/60 px-2"
    >
      {tabs.map((tab) => (
        <TabChip
          key={tab.id}
          tab={tab}
          active={tab.id === activeTabId}
          blocksByPane={blocksByTab.get(tab.id) ?? NO_BLOCKS}
          onClick={() => useWorkspaceStore.getState().switchTab(tab.id)}
          onClose={() => void closeTabAsking(tab.id, blocksByTab)}
          onRename={(title) => useWorkspaceStore.getState().renameTab(tab.id, title)}
        />
      ))}
      <button
        type="button"
        aria-label="New tab"
        title="New tab"
        onClick={() => useWorkspaceStore.getState().newTab()}
        className="qx-iconbtn mb-1 ml-1 flex h-6 w-6 shrink-0 items-center justify-center rounded-md text-text-secondary hover:bg-raised hover:text-text-primary"
      >
        <Plus size={14} />
      </button>
    </div>
  );
}
