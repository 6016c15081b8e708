// A screenshot pasted into a terminal is saved into the scratch folder and its path typed for
// the agent to read; a paste without an image is left to the terminal's own text paste.

import { blankLineBreaks, isSafeTypedLine } from "../agents/typedText";
import { errorMessage } from "../bridge/errorMessage";

export const PASTE_IMAGE_MAX_BYTES = 20 * 1024 * 1024;

const EXTENSIONS: Record<string, string> = {
  "image/png": "png",
  "image/jpeg": "jpg",
  "image/gif": "gif",
  "image/webp": "webp",
};

export interface PasteEventLike {
  clipboardData: { items: ArrayLike<{ kind: string; type: string; getAsFile(): Blob | null }> } | null;
  preventDefault(): void;
  /** Keeps the terminal's own text paste from also handling an image paste. */
  stopPropagation?(): void;
}

export interface PasteImageOptions {
  cwd?: string;
  now: () => number;
  save: (name: string, bytes: Uint8Array, folder?: string) => Promise<{ path: string }>;
  inject: (text: string) => boolean;
  note: (text: string) => void;
}

export type PasteOutcome = "ignored" | "pasted" | "failed";

// Two pastes in the same second get different names, so the second never overwrites the first.
let lastSecond = -1;
let sameSecondCount = 0;

function pasteFileName(seconds: number, extension: string): string {
  if (seconds === lastSecond) sameSecondCount += 1;
  else {
    lastSecond = seconds;
    sameSecondCount = 0;
  }
  const suffix = sameSecondCount === 0 ? "" : `-${sameSecondCount + 1}`;
  return `paste-${seconds}${suffix}.${extension}`;
}

export async function pasteImage(event: PasteEventLike, options: PasteImageOptions): Promise<PasteOutcome> {
  const items = event.clipboardData?.items;
  let file: Blob | null = null;
  let extension = "";
  if (items) {
    for (let i = 0; i < items.length; i++) {
      const item = items[i]!;
      const ext = EXTENSIONS[item.type];
      if (item.kind !== "file" || !ext) continue;
      const candidate = item.getAsFile();
      if (candidate) {
        file = candidate;
        extension = ext;
        break;
      }
    }
  }
  if (!file) return "ignored";
  event.preventDefault();
  event.stopPropagation?.();
  if (file.size > PASTE_IMAGE_MAX_BYTES) {
    const mib = Math.round(file.size / (1024 * 1024));
    options.note(
      `That image is ${mib} MB. Pastes over ${PASTE_IMAGE_MAX_BYTES / (1024 * 1024)} MB are refused; save it and give the agent the path.`,
    );
    return "failed";
  }
  let path: string;
  try {
    const bytes = new Uint8Array(await file.arrayBuffer());
    const name = pasteFileName(Math.floor(options.now() / 1000), extension);
    path = (await options.save(name, bytes, options.cwd)).path;
  } catch (error) {
    options.note(`The screenshot could not be saved: ${errorMessage(error)}`);
    return "failed";
  }
  const line = `See the screenshot at ${blankLineBreaks(path)}`.trim();
  if (!isSafeTypedLine(line)) {
    options.note(
      `Saved the screenshot to ${path}, but that path cannot be typed safely into the agent. Paste the path yourself.`,
    );
    return "failed";
  }
  if (!options.inject(line)) {
    options.note(`Saved the screenshot to ${path}, but the terminal is not ready to receive it.`);
    return "failed";
  }
  return "pasted";
}
