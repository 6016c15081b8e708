// The Ctrl+P file search over the working folder: the files are listed once as it opens, and
// each keystroke ranks them again.
import { useEffect, useMemo, useRef, useState } from "react";
import { FileText } from "lucide-react";
import { useEditorStore } from "../editor/editorStore";
import { walkFiles } from "../files/fileFunctions";
import { baseName, relativeTo } from "../files/paths";
import { rankQuickOpen } from "./quickOpenRank";

export function QuickOpen({ onClose }: { onClose(): void }) {
  const folder = useEditorStore((state) => state.workingFolder);
  const [files, setFiles] = useState<string[] | null>(folder === null ? [] : null);
  const [query, setQuery] = useState("");
  const [selected, setSelected] = useState(0);
  const box = useRef<HTMLDivElement>(null);
  const list = useRef<HTMLUListElement>(null);

  useEffect(() => {
    if (folder === null) return;
    let current = true;
    void walkFiles(folder).then((found) => {
      if (current) setFiles(found);
    });
    return () => {
      current = false;
    };
  }, [folder]);

  useEffect(() => {
    const onPress = (event: MouseEvent) => {
      if (box.current && !box.current.contains(event.target as Node)) onClose();
    };
    window.addEventListener("mousedown", onPress, true);
    return () => window.removeEventListener("mousedown", onPress, true);
  }, [onClose]);

  const results = useMemo(() => rankQuickOpen(files ?? [], query, folder), [files, query, folder]);

  useEffect(() => {
    list.current?.querySelector("[aria-selected=true]")?.scrollIntoView({ block: "nearest" });
  }, [selected, results]);

  function open(path: string | undefined): void {
    if (path === undefined) return;
    void useEditorStore.getState().openFile(path);
    onClose();
  }

  function onKeyDown(event: React.KeyboardEvent): void {
    if (event.key === "Escape") {
      event.preventDefault();
      onClose();
    } else if (event.key === "ArrowDown") {
      event.preventDefault();
      setSelected((at) => Math.min(at + 1, Math.max(results.length - 1, 0)));
    } else if (event.key === "ArrowUp") {
      event.preventDefault();
      setSelected((at) => Math.max(at - 1, 0));
    } else if (event.key === "Enter") {
      event.preventDefault();
      open(results[selected]);
    }
  }

  return (
    <div className="fixed inset-0 z-50 flex justify-center bg-black/30 pt-[12vh]">
      <div
        ref={box}
        role="dialog"
        aria-label="Quick open"
        className="flex h-fit max-h-[60vh] w-[32rem] max-w-[90vw] flex-col overflow-hidden rounded-lg border border-border bg-surface shadow-2xl"
      >
        <input
          autoFocus
          value={query}
          placeholder={folder === null ? "No working folder set" : "Search files…"}
          aria-label="Search files"
          onChange={(event) => {
            setQuery(event.target.value);
            setSelected(0);
          }}
          onKeyDown={onKeyDown}
          className="border-b border-border bg-transparent px-3 py-2 text-sm text-text-primary outline-none placeholder:text-text-dim"
        />
        {files === null ? (
          <div className="px-3 py-2 text-xs text-text-dim">Indexing files…</div>
        ) : results.length === 0 ? (
          <div className="px-3 py-2 text-xs text-text-dim">No matching files.</div>
        ) : (
          <ul ref={list} role="listbox" aria-label="Files" className="min-h-0 overflow-y-auto py-1">
            {results.map((path, index) => (
              <li
                key={path}
                role="option"
                aria-selected={index === selected}
                data-quick-open={path}
                onMouseMove={() => setSelected(index)}
                onClick={() => open(path)}
                className={`flex cursor-pointer items-center gap-2 px-3 py-1 text-xs ${
                  index === selected ? "bg-raised text-text-primary" : "text-text-secondary"
                }`}
              >
                <FileText size={13} className="shrink-0 text-text-dim" />
                <span className="shrink-0 font-medium">{baseName(path)}</span>
                <span className="truncate text-text-dim">{relativeTo(path, folder ?? "")}</span>
              </li>
            ))}
          </ul>
        )}
      </div>
    </div>
  );
}
