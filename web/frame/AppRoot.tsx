import { useEffect, useEffectEvent, useState } from "react";
import { Compass } from "lucide-react";
import { listen, onCloseRequested, type UnlistenFn } from "../bridge";
import { useWorkspaceStore } from "../workspace/store";
import { isInTerminal } from "../records/editable";
import { PersistenceWarningBanner, PersistenceWarningStrip } from "../workspace/PersistenceWarningBanner";
import { useEditorStore } from "../editor/editorStore";
import { HomeView } from "../home/HomeView";
import { applyTheme } from "../theme";
import { askConfirm } from "../bridge/askConfirm";
import { confirmUnsavedBeforeClose, dirtyTabNames, type CloseState } from "./confirmations";
import { frameParts } from "../seams";
import { routeShortcut, shortcutGroup, startsInEditable, stopShortcut } from "./shortcuts";
import { applyZoom, readZoom, stepZoom, writeZoom } from "./zoom";
import { EmptyState } from "../art/EmptyState";
import { TitleBar } from "./TitleBar";
import { WorkspaceTabsHost } from "./WorkspaceTabsHost";
import { closeWindow } from "./windowControls";
import { PAGE_RECOVERED_EVENT, pageRecoveredMessage, readPageRecovered } from "./pageRecovered";

const OPEN_FOLDER_EVENT = "korvel://open-folder";
const WINDOW_REFOCUSED_EVENT = "korvel://window-refocused";

// Subscribes while mounted; a subscription that fails (no host window) leaves the feature out.
function useSubscription(subscribe: () => Promise<UnlistenFn>): void {
  // The subscription is made once per mount, with the function of the render that mounted.
  const subscribeOnMount = useEffectEvent(subscribe);
  useEffect(() => {
    let unlisten: UnlistenFn | null = null;
    let ended = false;
    subscribeOnMount().then(
      (stop) => (ended ? stop() : (unlisten = stop)),
      () => {},
    );
    return () => {
      ended = true;
      unlisten?.();
    };
  }, []);
}

function focusNeedsTerminal(active: Element | null): boolean {
  return active === null || active === document.body || isInTerminal(active);
}

export function AppRoot() {
  const [settingsOpen, setSettingsOpen] = useState(false);
  const [recoveredNote, setRecoveredNote] = useState<string | null>(null);
  const view = useWorkspaceStore((state) => state.view);
  const workspaceLive = useWorkspaceStore((state) => state.workspaceLive);
  const themeName = useWorkspaceStore((state) => state.themeName);
  const parts = frameParts();

  useEffect(() => {
    applyTheme(useWorkspaceStore.getState().theme());
  }, [themeName]);

  useEffect(() => parts.registerSignInLinks(), [parts]);

  useSubscription(() =>
    listen<unknown>(OPEN_FOLDER_EVENT, (event) => {
      if (typeof event.payload === "string" && event.payload !== "") {
        useWorkspaceStore.getState().launchWorkspace({ layoutId: "single", folder: event.payload, mode: "space" });
      }
    }),
  );

  useSubscription(() =>
    listen<unknown>(PAGE_RECOVERED_EVENT, (event) => {
      const recovered = readPageRecovered(event.payload);
      if (recovered) setRecoveredNote(pageRecoveredMessage(recovered));
    }),
  );

  useSubscription(() =>
    listen(WINDOW_REFOCUSED_EVENT, () => {
      frameParts().recordInputEvent("window-refocused");
      requestAnimationFrame(() => {
        if (!focusNeedsTerminal(document.activeElement)) return;
        const paneId = useWorkspaceStore.getState().activePaneId();
        if (paneId) frameParts().focusPaneTerminal(paneId);
      });
    }),
  );

  useSubscription(() => {
    const state: CloseState = { confirmed: false };
    return onCloseRequested((request) =>
      confirmUnsavedBeforeClose(
        request,
        { dirtyNames: () => dirtyTabNames(useEditorStore.getState().tabs), confirm: askConfirm, closeWindow },
        state,
      ),
    );
  });

  // Window-wide keys, in the capture phase: the page never reloads, the zoom, settings, save.
  useEffect(() => {
    let zoom = readZoom();
    applyZoom(zoom);
    const onKey = (event: KeyboardEvent) => {
      const store = useWorkspaceStore.getState();
      const editor = useEditorStore.getState();
      const action = routeShortcut(event, {
        view: store.view,
        inEditable: startsInEditable(event.target),
        hasActiveEditorPath: editor.activePath !== null,
        activeTabHasPanes: store.activeTab().panes.length > 0,
      });
      if (!action || shortcutGroup(action) !== "app") return;
      stopShortcut(event, action);
      switch (action.kind) {
        case "zoom":
          zoom = stepZoom(zoom, action.step);
          applyZoom(zoom);
          writeZoom(zoom);
          break;
        case "openSettings":
          setSettingsOpen(true);
          break;
        case "save":
          if (editor.activePath !== null) void editor.saveTab(editor.activePath);
          break;
        case "blockReload":
          break;
      }
    };
    window.addEventListener("keydown", onKey, true);
    return () => window.removeEventListener("keydown", onKey, true);
  }, []);

  const showWorkspace = workspaceLive || view === "workspace";
  const workspaceVisible = view === "workspace";
  const { UpdateBanner, VoiceWidget, WorkspaceWizard, SettingsDialog } = parts;
  const cancelWizard = () =>
    useWorkspaceStore.getState().setView(useWorkspaceStore.getState().workspaceLive ? "workspace" : "home");

  return (
    <div className="flex h-full w-full flex-col bg-base text-text-primary">
      <TitleBar onOpenSettings={() => setSettingsOpen(true)} />
      {UpdateBanner && <UpdateBanner />}
      <PersistenceWarningBanner />
      {recoveredNote !== null && (
        <PersistenceWarningStrip
          message={recoveredNote}
          testId="page-recovered"
          onDismiss={() => setRecoveredNote(null)}
        />
      )}
      <div className="relative min-h-0 flex-1">
        {showWorkspace && (
          <div
            data-view="workspace"
            aria-hidden={!workspaceVisible}
            className="absolute inset-0"
            style={{
              visibility: workspaceVisible ? "inherit" : "hidden",
              pointerEvents: workspaceVisible ? "inherit" : "none",
            }}
          >
            <WorkspaceTabsHost />
          </div>
        )}
        {view === "home" && (
          <div className="absolute inset-0">
            <HomeView
              onOpenFolder={() => useWorkspaceStore.getState().setView("wizard")}
              onOpenSettings={() => setSettingsOpen(true)}
            />
          </div>
        )}
        {view === "wizard" && (
          <div className="absolute inset-0 bg-base">
            {WorkspaceWizard ? (
              <WorkspaceWizard onCancel={cancelWizard} />
            ) : (
              <EmptyState
                icon={Compass}
                title="New workspace"
                action={
                  <button
                    type="button"
                    onClick={cancelWizard}
                    className="qx-press rounded-md border border-border px-3 py-1 text-xs text-text-primary"
                  >
                    Cancel
                  </button>
                }
              />
            )}
          </div>
        )}
      </div>
      {VoiceWidget && <VoiceWidget />}
      {settingsOpen && SettingsDialog && <SettingsDialog onClose={() => setSettingsOpen(false)} />}
    </div>
  );
}
