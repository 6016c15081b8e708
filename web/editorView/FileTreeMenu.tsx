// The file tree's context menu: new file and folder, rename, delete, copy path, and showing the
// item in the system's file manager.
import { useEffect, useRef, useState } from "react";
import { errorMessage } from "../bridge";
import { baseName } from "../files/paths";
import { deleteTarget, revealInFileManager, submitBox, type BoxKind } from "./fileActions";

export interface MenuTarget {
  path: string;
  isDir: boolean;
  parentPath: string | null;
}

export interface FileTreeMenuProps {
  target: MenuTarget;
  x: number;
  y: number;
  onClose(): void;
  onChanged(): void;
}

const BOX_TITLES: Record<BoxKind, string> = { "new-file": "New file", "new-folder": "New folder", rename: "Rename" };

export const DELETE_FOLDER_TEXT = "This folder and everything inside it is deleted from disk. There is no undo.";
export const DELETE_FILE_TEXT = "This file is deleted from disk. There is no undo.";

type Mode = { kind: "menu" } | { kind: "box"; box: BoxKind } | { kind: "delete" };

const ITEM =
  "block w-full px-3 py-1 text-left text-xs text-text-secondary hover:bg-raised hover:text-text-primary disabled:opacity-50";

export function FileTreeMenu({ target, x, y, onClose, onChanged }: FileTreeMenuProps) {
  const [mode, setMode] = useState<Mode>({ kind: "menu" });
  const [name, setName] = useState("");
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const box = useRef<HTMLDivElement>(null);

  useEffect(() => {
    const onPress = (event: MouseEvent) => {
      if (box.current && !box.current.contains(event.target as Node)) onClose();
    };
    const onKey = (event: KeyboardEvent) => {
      if (event.key === "Escape") onClose();
    };
    window.addEventListener("mousedown", onPress, true);
    window.addEventListener("keydown", onKey);
    return () => {
      window.removeEventListener("mousedown", onPress, true);
      window.removeEventListener("keydown", onKey);
    };
  }, [onClose]);

  // Runs one action; `changes` says whether the tree is read again after it succeeds.
  async function run(action: () => Promise<string | null | void>, changes: boolean): Promise<void> {
    if (busy) return;
    setBusy(true);
    try {
      const refused = await action();
      if (typeof refused === "string") {
        setError(refused);
        return;
      }
      if (changes) onChanged();
      onClose();
    } catch (failure) {
      console.error("[files] context-menu action failed", failure);
      setError(errorMessage(failure));
    } finally {
      setBusy(false);
    }
  }

  function openBox(kind: BoxKind): void {
    setMode({ kind: "box", box: kind });
    setName(kind === "rename" ? baseName(target.path) : "");
    setError(null);
  }

  const errorLine = error !== null && (
    <div role="alert" className="px-3 py-1 text-xs text-red-400">
      {error}
    </div>
  );

  let body;
  if (mode.kind === "menu") {
    body = (
      <div role="menu" aria-label="File actions" className="py-1">
        <button type="button" role="menuitem" className={ITEM} onClick={() => openBox("new-file")}>
          New File
        </button>
        <button type="button" role="menuitem" className={ITEM} onClick={() => openBox("new-folder")}>
          New Folder
        </button>
        <button type="button" role="menuitem" className={ITEM} onClick={() => openBox("rename")}>
          Rename
        </button>
        <button
          type="button"
          role="menuitem"
          className={ITEM}
          onClick={() => {
            setMode({ kind: "delete" });
            setError(null);
          }}
        >
          Delete
        </button>
        <div role="separator" className="my-1 h-px bg-border" />
        <button
          type="button"
          role="menuitem"
          className={ITEM}
          onClick={() => void run(() => navigator.clipboard.writeText(target.path), false)}
        >
          Copy Path
        </button>
        <button
          type="button"
          role="menuitem"
          className={ITEM}
          onClick={() => void run(() => revealInFileManager(target.path), false)}
        >
          Reveal in Explorer
        </button>
        {errorLine}
      </div>
    );
  } else if (mode.kind === "box") {
    const kind = mode.box;
    body = (
      <div className="flex w-60 flex-col gap-1.5 p-2">
        <div className="text-xs font-semibold text-text-primary">{BOX_TITLES[kind]}</div>
        <input
          autoFocus
          value={name}
          aria-label={BOX_TITLES[kind]}
          onChange={(event) => {
            setName(event.target.value);
            setError(null);
          }}
          onKeyDown={(event) => {
            if (event.key === "Enter") {
              event.preventDefault();
              const typed = name.trim();
              if (typed !== "") void run(() => submitBox(kind, target, typed), true);
            } else if (event.key === "Escape") {
              event.preventDefault();
              onClose();
            }
          }}
          className="rounded border border-border bg-base px-2 py-1 text-xs text-text-primary outline-none focus:border-accent-orange"
        />
        {errorLine}
      </div>
    );
  } else {
    body = (
      <div className="flex w-64 flex-col gap-1.5 p-2">
        <div className="text-xs font-semibold text-text-primary">Delete</div>
        <div className="break-all text-xs text-text-primary">{baseName(target.path)}</div>
        <div className="text-xs text-text-dim">{target.isDir ? DELETE_FOLDER_TEXT : DELETE_FILE_TEXT}</div>
        {errorLine}
        <div className="flex justify-end gap-1.5">
          <button
            type="button"
            onClick={onClose}
            className="rounded px-2 py-1 text-xs text-text-secondary hover:bg-raised hover:text-text-primary"
          >
            Cancel
          </button>
          <button
            type="button"
            autoFocus
            onClick={() => void run(() => deleteTarget(target), true)}
            className="rounded bg-red-500/80 px-2 py-1 text-xs text-white hover:bg-red-500"
          >
            Delete
          </button>
        </div>
      </div>
    );
  }

  return (
    <div
      ref={box}
      data-file-menu={target.path}
      className="fixed z-50 min-w-[10rem] rounded-md border border-border bg-surface shadow-xl"
      style={{ left: x, top: y }}
    >
      {body}
    </div>
  );
}
