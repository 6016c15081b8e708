// The prompt library's records and the editor's rules, as plain data.
import { parseTagList } from "../records/tagList";

export interface Prompt {
  id: string;
  title: string;
  content: string;
  tags: string[];
  createdAt: number;
}

export interface PromptDraft {
  title: string;
  content: string;
  tags: string[];
}

/** One stored entry with every field of its kind; a store keeps only these. */
export function isPrompt(value: unknown): value is Prompt {
  if (typeof value !== "object" || value === null || Array.isArray(value)) return false;
  const entry = value as Record<string, unknown>;
  return (
    typeof entry.id === "string" &&
    typeof entry.title === "string" &&
    typeof entry.content === "string" &&
    typeof entry.createdAt === "number" &&
    Array.isArray(entry.tags) &&
    entry.tags.every((tag) => typeof tag === "string")
  );
}

/** Why the editor cannot save yet, or null when it can. */
export function promptEditorHint(title: string, content: string): string | null {
  if (!title.trim()) return "A title is required";
  if (!content.trim()) return "The prompt body is empty";
  return null;
}

/** What the editor saves: the title trimmed, the content as typed, the tags as a clean list. */
export function promptDraft(title: string, content: string, tagsText: string): PromptDraft {
  return { title: title.trim(), content, tags: parseTagList(tagsText) };
}
