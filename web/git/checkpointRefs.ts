// Where checkpoints live: refs of their own in the repository's shared ref space, one folder of
// refs per pane, so every worktree and the main checkout see them and no branch moves.

export const CHECKPOINT_REF_ROOT = "refs/korvel/checkpoints/";

/** The pane id as one ref component: letters, digits, "_" and "-" only; "pane" when none is left. */
export function checkpointPanePart(paneId: string): string {
  const part = paneId
    .replace(/[^A-Za-z0-9_-]/g, "-")
    .replace(/-+/g, "-")
    .replace(/^-/, "")
    .replace(/-$/, "");
  return part === "" ? "pane" : part;
}

/** The refs of one pane's checkpoints begin with this (it ends in "/"). */
export function checkpointRefPrefix(paneId: string): string {
  return `${CHECKPOINT_REF_ROOT}${checkpointPanePart(paneId)}/`;
}

export function checkpointRefName(paneId: string, seq: number): string {
  return `${checkpointRefPrefix(paneId)}${seq}`;
}

/**
 * The temporary index a snapshot stages into. It carries the pane part as well as the number:
 * two panes of one worktree count from 1 each, and a shared file would let one snapshot stage
 * into, or delete, the index the other is about to write its tree from.
 */
export function snapshotIndexName(paneId: string, seq: number): string {
  return `korvel-checkpoint-${checkpointPanePart(paneId)}-${seq}.index`;
}

/** The author and committer address of a checkpoint: a placeholder under a domain that routes nowhere. */
export function checkpointEmail(seq: number): string {
  return `checkpoint-${seq}@checkpoints.korvel.invalid`;
}
