// Outboxes the mail refused to watch because they, or a folder on their way, are links or no
// folders: said once in the log and listed in the Mail view, for as long as the page lives.

import { create } from "zustand";
import type { ScratchFolderRefused } from "../agents/scratchFolder";

export interface RefusedOutbox {
  /** The working folder whose outbox it is. */
  folder: string;
  /** The entry that was refused: the scratch folder, "mail" or the outbox itself. */
  path: string;
  message: string;
}

interface RefusedOutboxes {
  refused: readonly RefusedOutbox[];
}

export const useRefusedOutboxes = create<RefusedOutboxes>()(() => ({ refused: [] }));

/** Notes the refusal of the outbox of `folder`; the same refusal is logged and listed only once. */
export function reportRefusedOutbox(folder: string, error: ScratchFolderRefused): void {
  const { refused } = useRefusedOutboxes.getState();
  if (refused.some((entry) => entry.folder === folder && entry.path === error.path)) return;
  console.warn(`[mail] the outbox of ${folder} is not watched: ${error.message}`);
  useRefusedOutboxes.setState({ refused: [...refused, { folder, path: error.path, message: error.message }] });
}

/** The outbox of `folder` is a real folder again (the link was removed): it is no longer listed. */
export function clearRefusedOutbox(folder: string): void {
  const { refused } = useRefusedOutboxes.getState();
  if (refused.some((entry) => entry.folder === folder))
    useRefusedOutboxes.setState({ refused: refused.filter((entry) => entry.folder !== folder) });
}
