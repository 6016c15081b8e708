// The three fields of a titled text with tags: the memory note's dialog and the prompt editor
// both write one, and should look and read the same.
import type { RefObject } from "react";

export const FIELD_CLASS =
  "w-full rounded-md border border-border bg-base px-2 py-1.5 text-xs text-text-primary outline-none placeholder:text-text-dim focus:border-border-active";

export interface NoteFieldsProps {
  titleRef: RefObject<HTMLInputElement | null>;
  title: string;
  content: string;
  tags: string;
  contentLabel: string;
  contentPlaceholder: string;
  contentRows: number;
  onTitle(value: string): void;
  onContent(value: string): void;
  onTags(value: string): void;
}

export function NoteFields(props: NoteFieldsProps) {
  return (
    <>
      <input
        ref={props.titleRef}
        aria-label="Title"
        placeholder="Title"
        value={props.title}
        onChange={(event) => props.onTitle(event.target.value)}
        className={FIELD_CLASS}
      />
      <textarea
        aria-label={props.contentLabel}
        placeholder={props.contentPlaceholder}
        rows={props.contentRows}
        value={props.content}
        onChange={(event) => props.onContent(event.target.value)}
        className={`${FIELD_CLASS} resize-y font-mono`}
      />
      <input
        aria-label="Tags"
        placeholder="tags, comma, separated"
        value={props.tags}
        onChange={(event) => props.onTags(event.target.value)}
        className={FIELD_CLASS}
      />
    </>
  );
}
