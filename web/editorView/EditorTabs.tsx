// The rail's editor panel: the strip of open files, the code editor of the active one, the
// quick-open search on Ctrl+P, and the watch that brings in changes made to the file on disk.
import { useEffect, useLayoutEffect, useRef, useState } from "react";
import { X } from "lucide-react";
import { useShallow } from "zustand/react/shallow";
import { askConfirm } from "../bridge/askConfirm";
import { useEditorStore } from "../editor/editorStore";
import { baseName } from "../files/paths";
import { watchPaths } from "../files/watch";
import { LazyCodeEditor } from "../monaco/LazyCodeEditor";
import { useWorkspaceStore } from "../workspace/store";
import { AccentArtwork } from "../art/AccentArtwork";
import oculusUrl from "../art/oculus.svg";
import { QuickOpen } from "./QuickOpen";
import { opensQuickOpen } from "./quickOpenKey";

const WATCH_DELAY_MS = 300;

export const EMPTY_EDITOR_TEXT = "Open a file from the file browser, or press Ctrl+P to search files.";

const READ_ERROR_REASON = "This file never loaded; nothing typed here can be saved.";

export function closeTabQuestion(path: string): string {
  return `${baseName(path)} has unsaved changes. Close without saving?`;
}

async function closeWithQuestion(path: string): Promise<void> {
  const store = useEditorStore.getState();
  if (store.isDirty(path) && !(await askConfirm(closeTabQuestion(path)))) return;
  useEditorStore.getState().closeTab(path);
}

// Changes on disk to the file shown are read in again (a dirty tab and our own saves excepted).
function useActiveFileWatch(path: string | null): void {
  useEffect(() => {
    if (path === null) return;
    let stop: (() => void) | null = null;
    let ended = false;
    watchPaths([path], () => void useEditorStore.getState().reloadFromDisk(path), { delayMs: WATCH_DELAY_MS }).then(
      (stopWatch) => {
        if (ended) stopWatch();
        else stop = stopWatch;
      },
      () => {
        // Without a watch the tab simply is not reloaded.
      },
    );
    return () => {
      ended = true;
      stop?.();
    };
  }, [path]);
}

// Scrolls the strip (and only the strip, not the rail around it) so that the tab shows whole.
export function revealTab(strip: HTMLElement, tab: HTMLElement): void {
  const box = strip.getBoundingClientRect();
  const place = tab.getBoundingClientRect();
  // Whole pixels, rounded outwards: the strip scrolls by whole pixels, and a fraction left over
  // would leave the tab's edge cut.
  if (place.left < box.left) strip.scrollLeft -= Math.ceil(box.left - place.left);
  else if (place.right > box.right)
    strip.scrollLeft += Math.ceil(Math.min(place.right - box.right, place.left - box.left));
}

function TabStrip() {
  const tabs = useEditorStore((state) => state.tabs);
  const activePath = useEditorStore((state) => state.activePath);
  const strip = useRef<HTMLDivElement>(null);
  const count = tabs.length;
  useLayoutEffect(() => {
    const element = strip.current;
    if (!element || activePath === null) return;
    const tab = [...element.querySelectorAll<HTMLElement>("[data-editor-tab]")].find(
      (candidate) => candidate.dataset.editorTab === activePath,
    );
    if (tab) revealTab(element, tab);
  }, [activePath, count]);
  if (tabs.length === 0)
    return <div className="flex h-8 shrink-0 items-center px-3 text-xs text-text-dim">No files open</div>;
  return (
    <div
      ref={strip}
      role="tablist"
      aria-label="Open files"
      className="flex h-8 shrink-0 overflow-x-auto border-b border-border"
    >
      {tabs.map((tab) => {
        const active = tab.path === activePath;
        return (
          <div
            key={tab.path}
            role="tab"
            aria-selected={active}
            data-editor-tab={tab.path}
            title={tab.path}
            onMouseDown={(event) => {
              if (event.button !== 0 || (event.target as Element).closest("button")) return;
              const store = useEditorStore.getState();
              store.setActive(tab.path);
              void store.reloadFromDisk(tab.path);
            }}
            className={`group flex shrink-0 cursor-pointer items-center gap-1.5 border-r border-border px-2.5 text-xs ${
              active ? "bg-raised text-text-primary" : "text-text-secondary hover:text-text-primary"
            }`}
          >
            <span className="max-w-[12rem] truncate">{tab.name}</span>
            {tab.content !== tab.savedContent && (
              <span data-dirty className="h-1.5 w-1.5 shrink-0 rounded-full bg-accent-orange" />
            )}
            <button
              type="button"
              aria-label="Close tab"
              onClick={() => void closeWithQuestion(tab.path)}
              className="flex h-4 w-4 items-center justify-center rounded text-text-dim opacity-0 hover:bg-base hover:text-text-primary group-hover:opacity-100 focus:opacity-100"
            >
              <X size={11} />
            </button>
          </div>
        );
      })}
    </div>
  );
}

function ActiveEditor() {
  const tab = useEditorStore((state) => state.tabs.find((candidate) => candidate.path === state.activePath));
  const openPaths = useEditorStore(useShallow((state) => state.tabs.map((candidate) => candidate.path)));
  const theme = useWorkspaceStore((state) => state.theme().editorMonacoTheme);
  const settings = useWorkspaceStore(
    useShallow((s) => ({
      minimap: s.minimap,
      fontSize: s.fontSize,
      fontFamily: s.fontFamily,
      tabSize: s.tabSize,
      wordWrap: s.wordWrap,
    })),
  );
  if (!tab)
    return (
      <div className="relative flex min-h-0 flex-1 items-start justify-center overflow-hidden p-6">
        <AccentArtwork
          picture={oculusUrl}
          opacity={0.12}
          className="absolute left-1/2 -translate-x-1/2"
          style={{ bottom: "4%", height: "60%", width: "90%" }}
        />
        <p className="relative mt-10 max-w-xs text-center text-xs text-text-dim">{EMPTY_EDITOR_TEXT}</p>
      </div>
    );
  return (
    <>
      {tab.saveError !== undefined && (
        <div role="alert" className="shrink-0 border-b border-border bg-red-500/10 px-3 py-1 text-xs text-red-400">
          {`Could not save ${tab.name}: ${tab.saveError}`}
        </div>
      )}
      <div className="min-h-0 flex-1" data-code-editor={tab.path}>
        <LazyCodeEditor
          path={tab.path}
          language={tab.language}
          value={tab.content}
          theme={theme}
          settings={settings}
          openPaths={openPaths}
          {...(tab.readError ? { readOnly: { reason: tab.readOnlyReason ?? READ_ERROR_REASON } } : {})}
          onChange={(path, text) => useEditorStore.getState().updateContent(path, text)}
        />
      </div>
    </>
  );
}

export function EditorTabs() {
  const activePath = useEditorStore((state) => state.activePath);
  const [searching, setSearching] = useState(false);
  useActiveFileWatch(activePath);

  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (!opensQuickOpen(event, event.target)) return;
      event.preventDefault();
      setSearching(true);
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, []);

  return (
    <div className="flex h-full min-h-0 flex-col">
      <TabStrip />
      <ActiveEditor />
      {searching && <QuickOpen onClose={() => setSearching(false)} />}
    </div>
  );
}
