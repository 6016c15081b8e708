// The checkpoints of each pane that works in a worktree: when to take one, its number, one
// snapshot at a time per pane, and the list the worktrees panel shows. Kept for the session only.
import { create } from "zustand";
import { loadGit } from "../git/load";
import { comparablePath } from "../git/paths";
import type { CommandBlock } from "../records/commandBlock";
import { checkpointLabel, pendingCheckpointBlock } from "./checkpointBlocks";

export const CHECKPOINT_LIMIT = 50;
export const RESTORE_DISABLED = "restore-disabled";

export interface Checkpoint {
  oid: string;
  seq: number;
  label: string;
  command: string;
  /** Milliseconds since the epoch when the checkpoint was recorded. */
  at: number;
}

export interface PaneCheckpoints {
  /** Oldest first, at most CHECKPOINT_LIMIT; one that leaves the list keeps its ref. */
  list: Checkpoint[];
  worktreePath: string;
  /** Blocks a checkpoint was queued for. */
  done: ReadonlySet<string>;
  nextSeq: number;
  /** The last queued snapshot; the next one starts once it has settled. */
  tail: Promise<void>;
}

export interface CheckpointsState {
  byPane: ReadonlyMap<string, PaneCheckpoints>;
  checkpointsFor(paneId: string): Checkpoint[];
  paneForWorktree(folder: string): string | null;
  maybeSnapshot(paneId: string, worktreePath: string, blocks: readonly CommandBlock[]): void;
  /** Answers the safety snapshot's commit id; fails with RESTORE_DISABLED when restore is not allowed. */
  restore(paneId: string, worktreePath: string, oid: string): Promise<string>;
  clearPane(paneId: string): void;
}

export interface CheckpointsStoreOptions {
  /** The workspace setting that allows restore. */
  restoreSettingOn(): boolean;
}

/** The build switch that allows restore without the setting: on for "1" or "true" only. */
export function restoreSwitchOn(): boolean {
  const value = import.meta.env.VITE_KORVEL_CHECKPOINT_RESTORE as string | undefined;
  return value === "1" || value === "true";
}

export function restoreAllowed(settingOn: boolean): boolean {
  return restoreSwitchOn() || settingOn;
}

const NONE: Checkpoint[] = [];

async function takeSnapshot(worktree: string, paneId: string, seq: number, label: string): Promise<string | null> {
  try {
    return await (await loadGit()).snapshotCheckpoint(worktree, paneId, seq, label);
  } catch {
    return null;
  }
}

export function createCheckpointsStore(options: CheckpointsStoreOptions) {
  return create<CheckpointsState>()((set, get) => {
    function updatePane(paneId: string, change: (state: PaneCheckpoints) => PaneCheckpoints): void {
      const state = get().byPane.get(paneId);
      if (state === undefined) return;
      set({ byPane: new Map(get().byPane).set(paneId, change(state)) });
    }

    function record(paneId: string, checkpoint: Checkpoint): void {
      updatePane(paneId, (state) => ({ ...state, list: [...state.list, checkpoint].slice(-CHECKPOINT_LIMIT) }));
    }

    return {
      byPane: new Map(),

      checkpointsFor: (paneId) => get().byPane.get(paneId)?.list ?? NONE,

      paneForWorktree(folder) {
        const wanted = comparablePath(folder);
        for (const [paneId, state] of get().byPane) {
          if (comparablePath(state.worktreePath) === wanted) return paneId;
        }
        return null;
      },

      maybeSnapshot(paneId, worktreePath, blocks) {
        if (worktreePath === "") return;
        const state: PaneCheckpoints = get().byPane.get(paneId) ?? {
          list: [],
          worktreePath,
          done: new Set(),
          nextSeq: 1,
          tail: Promise.resolve(),
        };
        const block = pendingCheckpointBlock(blocks, state.done);
        if (block === null) return;
        const seq = state.nextSeq;
        const label = checkpointLabel(block);
        const command = block.command;
        // The block and the number are taken before anything waits, so a call arriving while the
        // snapshot runs neither takes the block again nor reuses the number.
        const tail = state.tail
          .then(() => takeSnapshot(worktreePath, paneId, seq, label))
          .then((oid) => {
            if (oid !== null) record(paneId, { oid, seq, label, command, at: Date.now() });
          });
        set({
          byPane: new Map(get().byPane).set(paneId, {
            ...state,
            worktreePath,
            done: new Set(state.done).add(block.id),
            nextSeq: seq + 1,
            tail,
          }),
        });
      },

      async restore(paneId, worktreePath, oid) {
        if (!restoreAllowed(options.restoreSettingOn())) throw new Error(RESTORE_DISABLED);
        // Not queued behind the pane's snapshots: the restore takes its own safety snapshot.
        return (await loadGit()).restoreToCheckpoint(worktreePath, paneId, oid);
      },

      clearPane(paneId) {
        if (!get().byPane.has(paneId)) return;
        const byPane = new Map(get().byPane);
        byPane.delete(paneId);
        set({ byPane });
      },
    };
  });
}

export type CheckpointsStore = ReturnType<typeof createCheckpointsStore>;
