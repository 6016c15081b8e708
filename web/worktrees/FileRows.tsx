// The changed files of a review or a checkpoint diff: status letter, name, and the
// uncommitted mark where the review shows it.
import type { ChangeStatus, FileChange } from "../git/index";
import { baseName } from "../files/paths";

const LETTER_COLOUR: Partial<Record<ChangeStatus, string>> = { added: "text-success", deleted: "text-danger" };

export function FileRows({
  files,
  selected,
  busy,
  emptyText,
  showUncommitted,
  onSelect,
}: {
  files: readonly FileChange[];
  selected: string | null;
  busy: boolean;
  emptyText: string;
  showUncommitted: boolean;
  onSelect(path: string): void;
}) {
  if (files.length === 0) {
    return <div className="p-3 text-xs text-text-dim">{busy ? "Loading diff…" : emptyText}</div>;
  }
  return (
    <ul className="min-h-0 overflow-y-auto py-1 text-xs" role="listbox" aria-label="Changed files">
      {files.map((file) => (
        <li key={file.path} role="option" aria-selected={file.path === selected}>
          <button
            type="button"
            title={file.path}
            data-file-path={file.path}
            onClick={() => onSelect(file.path)}
            className={`flex w-full items-center gap-2 px-3 py-1 text-left hover:bg-raised ${
              file.path === selected ? "bg-raised text-text-primary" : "text-text-secondary"
            }`}
          >
            <span className={`w-3 font-mono font-semibold ${LETTER_COLOUR[file.status] ?? "text-accent-orange"}`}>
              {file.status.charAt(0).toUpperCase()}
            </span>
            <span className="min-w-0 flex-1 truncate">{baseName(file.path)}</span>
            {file.binary && (
              <span className="text-text-dim" title="Binary file: no diff is shown">
                bin
              </span>
            )}
            {showUncommitted && file.uncommitted && (
              <span className="text-accent-orange" title="Uncommitted: will be committed on merge">
                ●
              </span>
            )}
          </button>
        </li>
      ))}
    </ul>
  );
}
