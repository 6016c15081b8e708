import { useCallback, useEffect, useEffectEvent, useMemo, useState } from "react";
import { useWorkspaceStore } from "../workspace/store";
import type { Tab } from "../records/workspace";
import type { CommandBlock } from "../records/commandBlock";
import { isPaneWorking } from "../terminal/blocks/summarizeBlocks";
import { askConfirm } from "../bridge/askConfirm";
import { goingHomeQuestion } from "./confirmations";
import { frameParts } from "../seams";
import { workingAgentCount } from "./panes/gridLogic";
import { TabBar, type BlocksByTab } from "./TabBar";
import { WorkspaceFrame } from "./WorkspaceFrame";

type BlockBook = Map<string, Map<string, CommandBlock[]>>;

// Keeps only what still exists: stored blocks of live tabs and panes, visited live tabs.
export function pruneToTabs(
  book: BlockBook,
  visited: readonly string[],
  tabs: readonly Tab[],
): { book: BlockBook; visited: string[] } {
  const next: BlockBook = new Map();
  for (const tab of tabs) {
    const stored = book.get(tab.id);
    if (!stored) continue;
    const kept = new Map([...stored].filter(([paneId]) => tab.panes.some((pane) => pane.id === paneId)));
    if (kept.size > 0) next.set(tab.id, kept);
  }
  return { book: next, visited: visited.filter((id) => tabs.some((tab) => tab.id === id)) };
}

export function WorkspaceTabsHost() {
  const tabs = useWorkspaceStore((state) => state.tabs);
  const activeTabId = useWorkspaceStore((state) => state.activeTabId);
  const [visited, setVisited] = useState<string[]>(() => [activeTabId]);
  const [book, setBook] = useState<BlockBook>(() => new Map());

  useEffect(() => {
    setVisited((list) => (list.includes(activeTabId) ? list : [...list, activeTabId]));
  }, [activeTabId]);

  // Only the set of tabs and panes matters here, not every change of a tab.
  const paneKey = tabs.map((tab) => `${tab.id}:${tab.panes.map((pane) => pane.id).join(",")}`).join("|");
  const pruneToCurrentTabs = useEffectEvent(() => {
    const ids = new Set(tabs.flatMap((tab) => tab.panes.map((pane) => pane.id)));
    frameParts().pruneNotifyState(ids);
    frameParts().pruneAgentLiveness(ids);
    setBook((current) => pruneToTabs(current, [], tabs).book);
    setVisited((list) => pruneToTabs(new Map(), list, tabs).visited);
  });
  useEffect(() => pruneToCurrentTabs(), [paneKey]);

  const onBlocks = useCallback((tabId: string, paneId: string, blocks: CommandBlock[]) => {
    frameParts().notifyAgentState(tabId, paneId, blocks);
    frameParts().updateAgentLiveness(paneId, blocks);
    setBook((current) => {
      const next = new Map(current);
      next.set(tabId, new Map(current.get(tabId) ?? []).set(paneId, blocks));
      return next;
    });
  }, []);

  const allBlocks = useMemo(() => {
    const merged = new Map<string, CommandBlock[]>();
    for (const panes of book.values()) for (const [paneId, blocks] of panes) merged.set(paneId, blocks);
    return merged;
  }, [book]);

  const onHome = useCallback(async () => {
    const state = useWorkspaceStore.getState();
    const running = state.tabs.reduce((sum, tab) => sum + workingAgentCount(tab.panes, allBlocks, isPaneWorking), 0);
    if (running > 0 && !(await askConfirm(goingHomeQuestion(running)))) return;
    useWorkspaceStore.getState().closeWorkspace();
  }, [allBlocks]);

  const blocksByTab: BlocksByTab = book;
  return (
    <div className="flex h-full min-h-0 flex-col">
      <TabBar blocksByTab={blocksByTab} />
      <WorkspaceFrame
        tabs={tabs}
        activeTabId={activeTabId}
        visitedTabIds={visited}
        activeBlocksByPane={book.get(activeTabId) ?? new Map()}
        allBlocksByPane={allBlocks}
        onBlocksChange={onBlocks}
        onHome={() => void onHome()}
      />
    </div>
  );
}
