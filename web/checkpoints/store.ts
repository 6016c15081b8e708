// The page's one checkpoints store; restore follows the workspace setting as it is at the moment.
import { useWorkspaceStore } from "../workspace/store";
import { createCheckpointsStore } from "./checkpointsStore";

export const useCheckpointsStore = createCheckpointsStore({
  restoreSettingOn: () => useWorkspaceStore.getState().checkpointRestore,
});
