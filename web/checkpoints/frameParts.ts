// The checkpoints' part of the frame: the pane chrome hands every blocks change of a pane with a
// worktree to maybeSnapshot. Imported once before the root renders.
import { provideFrameParts } from "../seams";
import { useCheckpointsStore } from "./store";

provideFrameParts({
  maybeSnapshot: (paneId, worktreePath, blocks) =>
    useCheckpointsStore.getState().maybeSnapshot(paneId, worktreePath, blocks),
});
