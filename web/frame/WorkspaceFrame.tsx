import { useCallback, useEffect, useRef, useState } from "react";
import { FolderTree, GitFork, House, Mail, Network, PanelLeft, PanelRight, SquareTerminal } from "lucide-react";
import { useWorkspaceStore } from "../workspace/store";
import type { Tab } from "../records/workspace";
import type { CommandBlock } from "../records/commandBlock";
import { useEditorStore } from "../editor/editorStore";
import { usePreviewStore } from "../preview/previewStore";
import { frameParts } from "../seams";
import { useElementWidth, usePersistedWidth } from "./hooks";
import { FILES_WIDTH, RAIL_WIDTH, panelWidthsIn, widestPanel } from "./persistedWidth";
import { LayoutPicker } from "./panes/LayoutPicker";
import { PaneGrid } from "./panes/PaneGrid";
import { ResizeHandle } from "./panes/ResizeHandle";
import { RightRail } from "./panes/RightRail";
import { setRailPanel } from "./panes/railStore";
import { assistantContextOf } from "./panes/gridLogic";
import sovereignUrl from "../art/sovereign.svg";
import { ParticleField } from "../art/ParticleField";
import { AccentArtwork } from "../art/AccentArtwork";
import { EmptyState } from "../art/EmptyState";
import { ViewButton } from "./ViewButton";
import { ViewRouter, VIEW_LABELS, type FullView } from "./ViewRouter";

export interface WorkspaceFrameProps {
  tabs: Tab[];
  activeTabId: string;
  visitedTabIds: string[];
  activeBlocksByPane: ReadonlyMap<string, CommandBlock[]>;
  allBlocksByPane: ReadonlyMap<string, CommandBlock[]>;
  onBlocksChange(tabId: string, paneId: string, blocks: CommandBlock[]): void;
  onHome(): void;
}

const NO_BLOCKS: CommandBlock[] = [];

// What the pending panel of the store asks the shell to do; other values are left untouched.
export function pendingPanelEffect(
  panel: string | null,
): { view: FullView | null; fleetTab?: string; rail?: "orlund" } | null {
  switch (panel) {
    case "terminals":
      return { view: null };
    case "swarm":
      return { view: "fleet", fleetTab: "swarm" };
    case "orlund":
      return { view: null, rail: "orlund" };
    default:
      return null;
  }
}

function FileBrowser({ width }: { width: number }) {
  const { FileTree } = frameParts();
  return (
    <aside
      aria-label="File browser"
      className="relative flex h-full shrink-0 flex-col overflow-hidden bg-surface/60"
      style={{ width }}
    >
      <ParticleField variant="panel" className="absolute inset-0" />
      <AccentArtwork
        picture={sovereignUrl}
        opacity={0.16}
        className="absolute left-1/2 -translate-x-1/2"
        style={{ bottom: "4%", height: "64%", width: "90%" }}
      />
      <div className="relative min-h-0 flex-1">
        {FileTree ? (
          <FileTree />
        ) : (
          <EmptyState icon={FolderTree} title="Files" hint="The file browser is not part of this build." />
        )}
      </div>
    </aside>
  );
}

export function WorkspaceFrame({
  tabs,
  activeTabId,
  visitedTabIds,
  activeBlocksByPane,
  allBlocksByPane,
  onBlocksChange,
  onHome,
}: WorkspaceFrameProps) {
  const parts = frameParts();
  parts.useMailService();
  const activeTab = tabs.find((tab) => tab.id === activeTabId) ?? tabs[0];
  const [railShown, setRailShown] = useState(true);
  const [filesShown, setFilesShown] = useState(true);
  const [view, setView] = useState<FullView | null>(() => {
    if (activeTab?.mode !== "swarm") return null;
    parts.setFleetTab("swarm");
    return "fleet";
  });
  const [filesWidth, setFilesWidth] = usePersistedWidth(FILES_WIDTH);
  const [railWidth, setRailWidth] = usePersistedWidth(RAIL_WIDTH);
  // The panels are drawn no wider than leaves the pane grid its least width in this window.
  const rowRef = useRef<HTMLDivElement>(null);
  const rowWidth = useElementWidth(rowRef);
  const drawn = panelWidthsIn(rowWidth, filesShown ? filesWidth : null, railShown ? railWidth : null);
  const resizeFiles = (width: number) =>
    setFilesWidth(Math.min(width, widestPanel(rowWidth, "files", railShown ? drawn.rail : null)));
  const resizeRail = (width: number) =>
    setRailWidth(Math.min(width, widestPanel(rowWidth, "rail", filesShown ? drawn.files : null)));

  const pendingPanel = useWorkspaceStore((state) => state.pendingPanel);
  useEffect(() => {
    const effect = pendingPanelEffect(pendingPanel);
    if (!effect) return;
    if (effect.fleetTab) parts.setFleetTab(effect.fleetTab);
    if (effect.rail) {
      setRailPanel(effect.rail);
      setRailShown(true);
    }
    setView(effect.view);
    useWorkspaceStore.getState().clearPendingPanel();
  }, [pendingPanel, parts]);

  const editorTick = useEditorStore((state) => state.openTick);
  const previewTick = usePreviewStore((state) => state.openTick);
  useEffect(() => {
    if (editorTick > 0) setRailShown(true);
  }, [editorTick]);
  useEffect(() => {
    if (previewTick > 0) setRailShown(true);
  }, [previewTick]);

  const firstFolder = activeTab?.panes.find((pane) => pane.cwd !== undefined)?.cwd ?? null;
  useEffect(() => {
    useEditorStore.getState().setWorkingFolder(firstFolder);
  }, [firstFolder]);

  const activePaneId = activeTab?.activePaneId ?? null;
  const activeBlocks = (activePaneId !== null ? activeBlocksByPane.get(activePaneId) : undefined) ?? NO_BLOCKS;
  const latestBlocks = useRef(activeBlocks);
  latestBlocks.current = activeBlocks;
  const getAssistantContext = useCallback(() => assistantContextOf(latestBlocks.current), []);

  const EditorTabs = parts.EditorTabs;
  const views: { id: FullView | null; label: string; icon: typeof Network }[] = [
    { id: null, label: "Terminals", icon: SquareTerminal },
    { id: "fleet", label: VIEW_LABELS.fleet, icon: Network },
    { id: "mail", label: VIEW_LABELS.mail, icon: Mail },
    { id: "worktrees", label: VIEW_LABELS.worktrees, icon: GitFork },
  ];

  return (
    <div className="flex min-h-0 flex-1 flex-col">
      <div className="flex h-10 shrink-0 items-center gap-1.5 border-b border-border bg-base/60 px-2">
        <button
          type="button"
          aria-label="Home"
          title="Home (closes the workspace)"
          onClick={onHome}
          className="qx-iconbtn flex h-7 w-7 items-center justify-center rounded-md text-text-secondary hover:bg-raised hover:text-text-primary"
        >
          <House size={15} strokeWidth={1.7} />
        </button>
        <button
          type="button"
          aria-label="Toggle file browser"
          title="Toggle file browser"
          aria-pressed={filesShown}
          onClick={() => setFilesShown(!filesShown)}
          className={`qx-iconbtn flex h-7 w-7 items-center justify-center rounded-md hover:bg-raised ${filesShown ? "text-accent-orange" : "text-text-secondary hover:text-text-primary"}`}
        >
          <PanelLeft size={15} strokeWidth={1.7} />
        </button>
        <span className="mx-1 h-4 w-px bg-border" />
        <LayoutPicker />
        <span className="mx-1 h-4 w-px bg-border" />
        <div role="group" aria-label="Views" className="flex items-center gap-0.5 rounded-lg bg-surface/70 p-0.5">
          {views.map(({ id, label, icon }) => (
            <ViewButton key={label} label={label} icon={icon} active={view === id} onClick={() => setView(id)} />
          ))}
        </div>
        <div className="flex-1" />
        {!railShown && (
          <button
            type="button"
            aria-label="Show rail"
            title="Show rail"
            onClick={() => setRailShown(true)}
            className="qx-press flex h-7 items-center gap-1.5 rounded-md border border-border px-2 text-xs text-text-secondary hover:border-accent-orange hover:text-text-primary"
          >
            <PanelRight size={13} />
            Rail
          </button>
        )}
      </div>

      <div ref={rowRef} className="flex min-h-0 flex-1">
        {filesShown && (
          <>
            <FileBrowser width={drawn.files} />
            <ResizeHandle side="left" width={drawn.files} onResize={resizeFiles} label="Resize file browser" />
          </>
        )}
        <main className="relative min-w-0 flex-1">
          {visitedTabIds
            .filter((id) => tabs.some((tab) => tab.id === id))
            .map((id) => {
              const foreground = id === activeTabId && view === null;
              return (
                <div
                  key={id}
                  className="absolute inset-0 p-2"
                  style={{
                    visibility: foreground ? "inherit" : "hidden",
                    pointerEvents: foreground ? "inherit" : "none",
                    zIndex: foreground ? 1 : 0,
                  }}
                >
                  <PaneGrid
                    tabId={id}
                    foreground={foreground}
                    onBlocksChange={(paneId, blocks) => onBlocksChange(id, paneId, blocks)}
                    getAssistantContext={getAssistantContext}
                  />
                </div>
              );
            })}
          {view !== null && <ViewRouter view={view} blocksByPane={allBlocksByPane} />}
        </main>
        {railShown && (
          <>
            <ResizeHandle side="right" width={drawn.rail} onResize={resizeRail} label="Resize right rail" />
            <RightRail
              blocks={activeBlocks}
              getAssistantContext={getAssistantContext}
              editor={EditorTabs ? <EditorTabs /> : undefined}
              width={drawn.rail}
              onClose={() => setRailShown(false)}
            />
          </>
        )}
      </div>
    </div>
  );
}
