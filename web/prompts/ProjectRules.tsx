// The panel's rules section: the rules files of the working folder as chips, or the offer to
// create one from the template.
import { useEffect, useState } from "react";
import { FileText } from "lucide-react";
import { errorMessage } from "../bridge";
import { useEditorStore } from "../editor/editorStore";
import { createRulesFile, findRulesFiles, type RulesFile } from "./rulesFiles";

const CREATABLE = ["CLAUDE.md", "AGENTS.md"];

export function ProjectRules({ workingFolder }: { workingFolder: string }) {
  const openFile = useEditorStore((state) => state.openFile);
  const [found, setFound] = useState<{ folder: string; files: RulesFile[] } | null>(null);
  const [creating, setCreating] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const files = found?.folder === workingFolder ? found.files : [];

  function lookUp(folder: string): Promise<void> {
    return findRulesFiles(folder).then((next) => {
      // An answer for a folder the editor has left since is dropped.
      if (useEditorStore.getState().workingFolder === folder) setFound({ folder, files: next });
    });
  }

  useEffect(() => {
    void lookUp(workingFolder);
  }, [workingFolder]);

  async function create(name: string) {
    if (creating) return;
    setError(null);
    setCreating(true);
    try {
      const path = await createRulesFile(workingFolder, name);
      await lookUp(workingFolder);
      await openFile(path);
    } catch (failure) {
      setError(`Could not create ${name}: ${errorMessage(failure)}`);
    } finally {
      setCreating(false);
    }
  }

  return (
    <section data-project-rules className="relative flex flex-col gap-2">
      <h3 className="text-[10px] font-semibold uppercase tracking-[0.12em] text-text-dim">Project rules</h3>
      {files.length > 0 ? (
        <div className="flex flex-wrap gap-1.5">
          {files.map((file) => (
            <button
              key={file.name}
              type="button"
              data-rules-chip={file.name}
              title={`${file.path} — agents read this file automatically; click to edit`}
              onClick={() => void openFile(file.path)}
              className="qx-lift flex items-center gap-1 rounded-full border border-border bg-raised/70 px-2 py-0.5 text-xs text-text-secondary hover:text-text-primary"
            >
              <FileText size={12} />
              {file.name}
            </button>
          ))}
        </div>
      ) : (
        <div className="flex flex-col gap-2 rounded-lg border border-dashed border-border bg-surface/60 p-3 text-xs text-text-secondary">
          <p>
            No rules file yet. Agents read a repo-root rules file on every run — the fix for re-explaining your project
            each session.
          </p>
          <div className="flex gap-2">
            {CREATABLE.map((name) => (
              <button
                key={name}
                type="button"
                disabled={creating}
                onClick={() => void create(name)}
                className="rounded-md border border-border px-2 py-1 text-xs text-text-primary hover:bg-raised disabled:opacity-40"
              >
                {`Create ${name}`}
              </button>
            ))}
          </div>
          {error !== null && (
            <p role="alert" className="text-danger">
              {error}
            </p>
          )}
          <p className="text-text-dim">Commit it — isolated worktree agents only see committed files.</p>
        </div>
      )}
    </section>
  );
}
