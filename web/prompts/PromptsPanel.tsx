// The rail's "Prompts" panel: the project's rules files above the library of saved prompts.
import { useEffect, useRef, useState } from "react";
import { Library, Plus } from "lucide-react";
import { AccentArtwork } from "../art/AccentArtwork";
import { EmptyState } from "../art/EmptyState";
import serpentUrl from "../art/serpent.svg";
import { useEditorStore } from "../editor/editorStore";
import { useWorkspaceStore } from "../workspace/store";
import { PromptCard } from "./PromptCard";
import { PromptEditor } from "./PromptEditor";
import { ProjectRules } from "./ProjectRules";
import { insertPrompt } from "./promptInput";
import { usePromptsStore } from "./promptsStore";

const ARMED_MS = 3000;

/** Which entry the editor is open for: a new one, or the one with this id. */
type Editing = { id: string | null } | null;

export function PromptsPanel() {
  const prompts = usePromptsStore((state) => state.prompts);
  const workingFolder = useEditorStore((state) => state.workingFolder);
  const activePaneId = useWorkspaceStore((state) => state.activeTab().activePaneId);
  const [editing, setEditing] = useState<Editing>(null);
  const [armed, setArmed] = useState<string | null>(null);
  const armTimer = useRef<ReturnType<typeof setTimeout>>(undefined);
  const editedPrompt = editing?.id ? (prompts.find((prompt) => prompt.id === editing.id) ?? null) : null;

  useEffect(() => () => clearTimeout(armTimer.current), []);

  function pressDelete(id: string) {
    clearTimeout(armTimer.current);
    if (armed === id) {
      setArmed(null);
      usePromptsStore.getState().deletePrompt(id);
      if (editing?.id === id) setEditing(null);
      return;
    }
    setArmed(id);
    armTimer.current = setTimeout(() => setArmed(null), ARMED_MS);
  }

  return (
    <div data-prompts-panel className="flex h-full flex-col">
      <div className="flex h-9 shrink-0 items-center border-b border-border px-3">
        <span className="mr-auto text-xs font-semibold text-text-primary">Prompts</span>
        <button
          type="button"
          onClick={() => setEditing({ id: null })}
          className="qx-iconbtn flex h-7 items-center gap-1 rounded-md px-2 text-xs text-text-secondary hover:bg-raised hover:text-text-primary"
        >
          <Plus size={13} />
          New
        </button>
      </div>
      <div className="relative min-h-0 flex-1 overflow-y-auto">
        <AccentArtwork
          picture={serpentUrl}
          opacity={0.18}
          position="top center"
          className="absolute left-[2%] top-[30%] h-[68%] w-[96%]"
        />
        <div className="relative flex flex-col gap-3 p-3">
          {workingFolder && <ProjectRules workingFolder={workingFolder} />}
          {editing && (
            <PromptEditor
              key={editing.id ?? "new"}
              prompt={editedPrompt}
              onCancel={() => setEditing(null)}
              onSave={(draft) => {
                const store = usePromptsStore.getState();
                if (editedPrompt) store.updatePrompt(editedPrompt.id, draft);
                else store.addPrompt(draft);
                setEditing(null);
              }}
            />
          )}
          {prompts.length === 0 && !editing ? (
            <EmptyState
              icon={Library}
              title="No saved prompts yet"
              hint="Save prompts you reuse often, then copy them or insert them straight into the active terminal."
            />
          ) : (
            <div className="grid grid-cols-2 gap-2">
              {prompts.map((prompt, position) => (
                <PromptCard
                  key={prompt.id}
                  prompt={prompt}
                  position={position}
                  armed={armed === prompt.id}
                  canInsert={activePaneId !== null}
                  onEdit={() => setEditing({ id: prompt.id })}
                  onDelete={() => pressDelete(prompt.id)}
                  onInsert={() => activePaneId !== null && insertPrompt(activePaneId, prompt.content)}
                />
              ))}
            </div>
          )}
        </div>
      </div>
    </div>
  );
}
