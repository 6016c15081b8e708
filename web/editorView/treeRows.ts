// The file tree's visible lines, and what its keys do with them. Plain data: the tree component
// holds the folders it has read and acts on the answers.
import { baseName } from "../files/paths";
import { isTreeHidden, type IgnoreRule } from "./treeRules";

export interface TreeEntry {
  name: string;
  path: string;
  isDir: boolean;
}

/** A folder as read: its entries in listing order and the rules of its ".gitignore", or why it
 * could not be read (it then has no entries). */
export interface LoadedFolder {
  entries: TreeEntry[];
  rules: IgnoreRule[];
  error?: string;
}

export interface TreeRow {
  path: string;
  name: string;
  isDir: boolean;
  depth: number;
  parentPath: string | null;
  expanded: boolean;
  /** An expanded folder that could not be read: why, shown in place of its entries. */
  unreadable?: string;
}

export function treeRows(
  root: string,
  expanded: ReadonlySet<string>,
  loaded: ReadonlyMap<string, LoadedFolder>,
): TreeRow[] {
  const rows: TreeRow[] = [];
  const add = (row: TreeRow): void => {
    const error = row.expanded ? loaded.get(row.path)?.error : undefined;
    rows.push(error === undefined ? row : { ...row, unreadable: error });
  };
  function addEntries(folder: string, depth: number): void {
    const read = loaded.get(folder);
    if (!read) return;
    for (const entry of read.entries) {
      if (isTreeHidden(entry.name, read.rules)) continue;
      const open = entry.isDir && expanded.has(entry.path);
      add({ path: entry.path, name: entry.name, isDir: entry.isDir, depth, parentPath: folder, expanded: open });
      if (open) addEntries(entry.path, depth + 1);
    }
  }
  add({ path: root, name: baseName(root), isDir: true, depth: 0, parentPath: null, expanded: expanded.has(root) });
  if (expanded.has(root)) addEntries(root, 1);
  return rows;
}

export type TreeKeyAction =
  | { kind: "select"; path: string }
  | { kind: "expand"; path: string }
  | { kind: "collapse"; path: string }
  | { kind: "activate"; path: string };

/** What a key does in the tree; null for a key it ignores or when there are no rows. */
export function treeKeyAction(rows: readonly TreeRow[], selected: string | null, key: string): TreeKeyAction | null {
  if (rows.length === 0) return null;
  const found = rows.findIndex((row) => row.path === selected);
  const index = found < 0 ? 0 : found;
  const row = rows[index]!;
  const select = (at: number): TreeKeyAction => ({ kind: "select", path: rows[at]!.path });
  switch (key) {
    case "ArrowDown":
      return select(Math.min(index + 1, rows.length - 1));
    case "ArrowUp":
      return select(Math.max(index - 1, 0));
    case "Home":
      return select(0);
    case "End":
      return select(rows.length - 1);
    case "ArrowRight":
      if (!row.isDir) return null;
      return row.expanded ? select(Math.min(index + 1, rows.length - 1)) : { kind: "expand", path: row.path };
    case "ArrowLeft":
      if (row.isDir && row.expanded) return { kind: "collapse", path: row.path };
      return row.parentPath === null ? select(index) : { kind: "select", path: row.parentPath };
    case "Enter":
      return { kind: "activate", path: row.path };
    default:
      return null;
  }
}
