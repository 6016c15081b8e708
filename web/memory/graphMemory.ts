// What the memory graph keeps while it is not shown: the rail unmounts it when a click on a node
// opens the note in the editor, and coming back must find the same note selected and the notes
// where they were. Kept for one working folder at a time, for the life of the page.

export interface GraphPoint {
  x: number;
  y: number;
}

interface Kept {
  folder: string;
  selected: string | null;
  positions: Map<string, GraphPoint>;
  /** How far the layout still had to settle when it was left (the simulation's alpha). */
  alpha: number;
}

let kept: Kept | null = null;

function forFolder(folder: string): Kept {
  if (kept?.folder !== folder) kept = { folder, selected: null, positions: new Map(), alpha: 0 };
  return kept;
}

export function keptSelection(folder: string | null): string | null {
  return folder !== null && kept?.folder === folder ? kept.selected : null;
}

export function keepSelection(folder: string | null, path: string | null): void {
  if (folder !== null) forFolder(folder).selected = path;
}

/** The kept layout position of each note (by path) of the folder. */
export function keptPositions(folder: string | null): ReadonlyMap<string, GraphPoint> {
  return folder !== null && kept?.folder === folder ? kept.positions : new Map();
}

/** How far the kept layout still had to settle: 0 once it had. */
export function keptAlpha(folder: string | null): number {
  return folder !== null && kept?.folder === folder ? kept.alpha : 0;
}

export function keepPositions(
  folder: string | null,
  nodes: Iterable<{ key: string; x?: number; y?: number }>,
  alpha: number,
): void {
  if (folder === null) return;
  const memory = forFolder(folder);
  memory.alpha = alpha;
  const positions = memory.positions;
  for (const node of nodes) {
    if (node.x !== undefined && node.y !== undefined && Number.isFinite(node.x) && Number.isFinite(node.y))
      positions.set(node.key, { x: node.x, y: node.y });
  }
}

/** Forgets everything (tests). */
export function forgetGraphMemory(): void {
  kept = null;
}
