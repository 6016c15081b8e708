// The worktrees view: the active tab's repository's worktrees, the review of one, and the
// diff since a checkpoint. Its state lives as long as the view is shown.
import { useEffect, useState } from "react";
import { invoke } from "../bridge";
import { useCheckpointsStore } from "../checkpoints/store";
import { loadGit } from "../git/load";
import { sendPaneInput } from "../terminal/paneRegistries";
import { useWorkspaceStore } from "../workspace/store";
import { CheckpointDiffOverlay } from "./CheckpointDiffOverlay";
import { PanelStoreContext, usePanel } from "./panelContext";
import { createPanelStore, type PanelDeps } from "./panelStore";
import { ReviewView } from "./ReviewView";
import { WorktreeList } from "./WorktreeList";
import { repositoryFolder } from "./worktreeLogic";

const PAGE_DEPS: PanelDeps = {
  git: loadGit,
  tabs: () => useWorkspaceStore.getState().tabs,
  checkpoints: () => useCheckpointsStore.getState(),
  sendPaneInput,
  // The system browser, through the opener and within its scope.
  openUrl: async (url) => {
    await invoke("plugin:opener|open_url", { url });
  },
};

function PanelContent() {
  const review = usePanel((s) => s.review);
  const checkpointDiff = usePanel((s) => s.checkpointDiff);
  if (review !== null) return <ReviewView />;
  return (
    <div className="relative h-full min-h-0">
      <WorktreeList />
      {checkpointDiff !== null && <CheckpointDiffOverlay diff={checkpointDiff} />}
    </div>
  );
}

export function WorktreesPanel() {
  const [store] = useState(() => createPanelStore(PAGE_DEPS));
  const repo = useWorkspaceStore((s) => repositoryFolder(s.activeTab()));
  useEffect(() => () => store.getState().dispose(), [store]);
  useEffect(() => {
    void store.getState().load(repo);
  }, [store, repo]);
  return (
    <PanelStoreContext.Provider value={store}>
      <div className="h-full min-h-0" data-worktrees-panel>
        <PanelContent />
      </div>
    </PanelStoreContext.Provider>
  );
}
