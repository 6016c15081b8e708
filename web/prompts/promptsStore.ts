// The prompt library: the developer's reusable prompts, kept in local storage.
import { create } from "zustand";
import { asArray, readPersisted, storageKey, writePersisted } from "../storage/persistence";
import { createIdMaker } from "../workspace/ids";
import { isPrompt, type Prompt, type PromptDraft } from "./promptRecords";

export const PROMPTS_KEY = storageKey("prompts");

const newPromptId = createIdMaker("prompt");

// Any array is the library; an entry that lacks a field is left out, so one damaged entry does
// not hide the others.
export function readStoredPrompts(value: unknown): Prompt[] | null {
  return asArray(value)?.filter(isPrompt) ?? null;
}

interface PromptsState {
  prompts: Prompt[];
  addPrompt(draft: PromptDraft): void;
  updatePrompt(id: string, change: Partial<PromptDraft>): void;
  deletePrompt(id: string): void;
}

export const usePromptsStore = create<PromptsState>()((set, get) => {
  function replace(prompts: Prompt[]): void {
    set({ prompts });
    writePersisted(PROMPTS_KEY, prompts);
  }
  return {
    prompts: readPersisted(PROMPTS_KEY, readStoredPrompts, []),
    addPrompt: (draft) => replace([...get().prompts, { ...draft, id: newPromptId(), createdAt: Date.now() }]),
    updatePrompt(id, change) {
      if (!get().prompts.some((prompt) => prompt.id === id)) return;
      replace(get().prompts.map((prompt) => (prompt.id === id ? { ...prompt, ...change } : prompt)));
    },
    deletePrompt: (id) => replace(get().prompts.filter((prompt) => prompt.id !== id)),
  };
});
