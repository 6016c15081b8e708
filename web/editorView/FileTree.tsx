// The file browser: the working folder as a tree that reads each folder when it is first
// expanded, hides what the folder's ".gitignore" names, and opens files in the editor.
import { Fragment, useCallback, useEffect, useMemo, useRef, useState } from "react";
import { ChevronDown, ChevronRight, File, Folder, FolderOpen, RefreshCw } from "lucide-react";
import { useEditorStore } from "../editor/editorStore";
import { errorMessage } from "../bridge/errorMessage";
import { readDir } from "../files/fileFunctions";
import { baseName, fileUri } from "../files/paths";
import { readGitignoreRules } from "./gitignore";
import { FileTreeMenu, type MenuTarget } from "./FileTreeMenu";
import { treeKeyAction, treeRows, type LoadedFolder, type TreeEntry, type TreeRow } from "./treeRows";

export const NO_FOLDER_TEXT = "No working folder. Launch a workspace with a folder to browse files.";

async function loadFolder(folder: string): Promise<LoadedFolder> {
  let entries: TreeEntry[];
  try {
    entries = await readDir(folder);
  } catch (error) {
    // Shown under the folder: an empty folder and one that could not be read look alike otherwise.
    return { entries: [], rules: [], error: errorMessage(error) };
  }
  const ignore = entries.find((entry) => entry.name === ".gitignore" && !entry.isDir);
  return { entries, rules: ignore ? await readGitignoreRules(ignore.path) : [] };
}

interface TreeState {
  expanded: ReadonlySet<string>;
  loaded: ReadonlyMap<string, LoadedFolder>;
  /** Read folders to read again; they show what they held until the new answer comes. */
  stale: ReadonlySet<string>;
  loading: ReadonlySet<string>;
  selected: string | null;
}

const freshState = (root: string): TreeState => ({
  expanded: new Set([root]),
  loaded: new Map(),
  stale: new Set(),
  loading: new Set(),
  selected: root,
});

function without<T>(set: ReadonlySet<T>, value: T): Set<T> {
  const next = new Set(set);
  next.delete(value);
  return next;
}

function Tree({ root }: { root: string }) {
  const [state, setState] = useState<TreeState>(() => freshState(root));
  const [menu, setMenu] = useState<(MenuTarget & { x: number; y: number }) | null>(null);
  // Each refresh starts a new generation; answers of an older one are dropped.
  const generation = useRef(0);
  const treeRef = useRef<HTMLDivElement>(null);
  const pressedButton = useRef(0);

  // Every expanded folder that is unread or stale, and not being read, is read.
  useEffect(() => {
    const wanted = [...state.expanded].filter(
      (path) => (!state.loaded.has(path) || state.stale.has(path)) && !state.loading.has(path),
    );
    if (wanted.length === 0) return;
    const started = generation.current;
    setState((old) => ({ ...old, loading: new Set([...old.loading, ...wanted]) }));
    for (const path of wanted) {
      void loadFolder(path).then((folder) => {
        if (generation.current !== started) return;
        setState((old) => ({
          ...old,
          loaded: new Map(old.loaded).set(path, folder),
          stale: without(old.stale, path),
          loading: without(old.loading, path),
        }));
      });
    }
  }, [state.expanded, state.loaded, state.stale, state.loading]);

  // Reads every folder again. The tree keeps showing what it held meanwhile: emptied, it would
  // fold to its root for a moment and lose its scroll position.
  const refresh = useCallback(() => {
    generation.current += 1;
    setState((old) => ({ ...old, stale: new Set(old.loaded.keys()), loading: new Set() }));
  }, []);

  // Marks one folder to be read again.
  const reload = useCallback((path: string) => {
    setState((old) => ({ ...old, stale: new Set(old.stale).add(path) }));
  }, []);

  const rows = useMemo(() => treeRows(root, state.expanded, state.loaded), [root, state.expanded, state.loaded]);

  useEffect(() => {
    if (state.selected === null) return;
    treeRef.current
      ?.querySelector(`[data-tree-path="${CSS.escape(state.selected)}"]`)
      ?.scrollIntoView({ block: "nearest" });
  }, [state.selected]);

  const setExpanded = (path: string, open: boolean) =>
    setState((old) => ({ ...old, expanded: open ? new Set(old.expanded).add(path) : without(old.expanded, path) }));

  function activate(row: TreeRow): void {
    if (row.isDir) setExpanded(row.path, !row.expanded);
    else void useEditorStore.getState().openFile(row.path);
  }

  function onKeyDown(event: React.KeyboardEvent): void {
    const action = treeKeyAction(rows, state.selected, event.key);
    if (!action) return;
    event.preventDefault();
    if (action.kind === "select") setState((old) => ({ ...old, selected: action.path }));
    else if (action.kind === "expand") setExpanded(action.path, true);
    else if (action.kind === "collapse") setExpanded(action.path, false);
    else {
      const row = rows.find((candidate) => candidate.path === action.path);
      if (row) activate(row);
    }
  }

  return (
    <div className="flex h-full min-h-0 flex-col">
      <div className="flex h-8 shrink-0 items-center gap-1.5 border-b border-border px-3">
        <span className="min-w-0 flex-1 truncate text-xs font-medium text-text-primary">{baseName(root)}</span>
        <button
          type="button"
          aria-label="Refresh"
          title="Refresh"
          onClick={refresh}
          className="qx-iconbtn flex h-6 w-6 items-center justify-center rounded text-text-secondary hover:bg-raised hover:text-text-primary"
        >
          <RefreshCw size={12} />
        </button>
      </div>
      <div
        ref={treeRef}
        role="tree"
        aria-label="Files"
        tabIndex={0}
        onKeyDown={onKeyDown}
        className="min-h-0 flex-1 overflow-y-auto py-1 outline-none"
      >
        {rows.map((row) => {
          const selected = row.path === state.selected;
          const Chevron = row.expanded ? ChevronDown : ChevronRight;
          const Icon = row.isDir ? (row.expanded ? FolderOpen : Folder) : File;
          return (
            <Fragment key={row.path}>
              <div
                role="treeitem"
                aria-selected={selected}
                aria-expanded={row.isDir ? row.expanded : undefined}
                aria-level={row.depth + 1}
                data-tree-path={row.path}
                draggable={!row.isDir}
                onDragStart={(event) => {
                  event.dataTransfer.setData("text/plain", row.path);
                  event.dataTransfer.setData("text/uri-list", fileUri(row.path));
                  event.dataTransfer.effectAllowed = "copy";
                }}
                onMouseDown={(event) => {
                  pressedButton.current = event.button;
                  setState((old) => ({ ...old, selected: row.path }));
                }}
                onClick={() => {
                  // The engine may follow a right-button press with a click; that press only opens the menu.
                  if (pressedButton.current === 0) activate(row);
                }}
                onContextMenu={(event) => {
                  event.preventDefault();
                  setState((old) => ({ ...old, selected: row.path }));
                  setMenu({
                    path: row.path,
                    isDir: row.isDir,
                    parentPath: row.parentPath,
                    x: event.clientX,
                    y: event.clientY,
                  });
                }}
                style={{ paddingLeft: 8 + 12 * row.depth }}
                className={`flex h-6 cursor-pointer select-none items-center gap-1 pr-2 text-xs ${
                  selected
                    ? "bg-raised text-text-primary"
                    : "text-text-secondary hover:bg-raised/60 hover:text-text-primary"
                }`}
              >
                {row.isDir ? <Chevron size={12} className="shrink-0" /> : <span className="w-3 shrink-0" />}
                <Icon size={13} className={`shrink-0 ${row.isDir ? "text-accent-orange" : "text-text-dim"}`} />
                <span className="truncate">{row.name}</span>
                {row.isDir && row.expanded && state.loading.has(row.path) && <span className="text-text-dim">…</span>}
              </div>
              {row.unreadable !== undefined && (
                <div
                  role="none"
                  data-tree-unreadable={row.path}
                  style={{ paddingLeft: 8 + 12 * (row.depth + 1) }}
                  className="qx-selectable py-1 pr-2 text-xs break-words text-danger"
                >
                  {row.unreadable}
                </div>
              )}
            </Fragment>
          );
        })}
      </div>
      {menu && (
        <FileTreeMenu
          target={menu}
          x={menu.x}
          y={menu.y}
          onClose={() => setMenu(null)}
          onChanged={() => {
            reload(menu.isDir ? menu.path : (menu.parentPath ?? root));
            refresh();
          }}
        />
      )}
    </div>
  );
}

export function FileTree() {
  const folder = useEditorStore((state) => state.workingFolder);
  if (folder === null) return <div className="p-3 text-xs text-text-dim">{NO_FOLDER_TEXT}</div>;
  // A new working folder starts a new tree: only the root expanded and selected, nothing read.
  return <Tree key={folder} root={folder} />;
}
