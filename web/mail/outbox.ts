// Watching a folder's outbox, where agents write their notes: every ".md" file directly in it
// is read once, handed on and deleted.

import { makeFolderUnderKorvel } from "../agents/saveUnderKorvel";
import { deleteFile, readDir, readTextFile } from "../files/fileFunctions";
import { watchPaths } from "../files/watch";
import { OUTBOX_FOLDER } from "./notes";

export const OUTBOX_WATCH_DELAY_MS = 400;

export interface OutboxEntry {
  name: string;
  path: string;
  isFile: boolean;
  isLink: boolean;
}

/** The file operations of an outbox watch; the page's go to the host. */
export interface OutboxFiles {
  /** Creates the outbox of `folder` (and its scratch folder) and answers its path. */
  makeOutbox(folder: string): Promise<string>;
  watch(path: string, onChange: () => void): Promise<() => void>;
  list(path: string): Promise<OutboxEntry[]>;
  read(path: string): Promise<string>;
  /** Rejects when the file could not be deleted. */
  remove(path: string): Promise<void>;
}

export type OutboxHandler = (folder: string, text: string, fileName: string) => Promise<unknown>;

const hostOutboxFiles: OutboxFiles = {
  makeOutbox: (folder) => makeFolderUnderKorvel(folder, OUTBOX_FOLDER),
  watch: (path, onChange) => watchPaths([path], onChange, { delayMs: OUTBOX_WATCH_DELAY_MS }),
  list: async (path) =>
    (await readDir(path)).map((entry) => ({
      name: entry.name,
      path: entry.path,
      isFile: !entry.isDir,
      isLink: entry.isLink,
    })),
  read: readTextFile,
  remove: deleteFile,
};

function isNoteFile(entry: OutboxEntry): boolean {
  return entry.isFile && !entry.isLink && /\.md$/i.test(entry.name);
}

/**
 * Watches the outbox of `folder` and hands each note file to `handler`; answers the function
 * that stops the watch. A watch that cannot be set up is logged and answers a stop that does
 * nothing.
 */
export async function watchOutbox(
  folder: string,
  handler: OutboxHandler,
  files: OutboxFiles = hostOutboxFiles,
): Promise<() => void> {
  // Entries read and not yet deleted: a scan that overlaps another leaves them alone.
  const inHand = new Set<string>();
  // Files handed on whose deletion failed, with the text they had: the same text is not sent
  // again, while a new note written under the same name is.
  const undeleted = new Map<string, string>();
  let outbox = "";

  async function take(entry: OutboxEntry): Promise<void> {
    let text: string;
    try {
      text = await files.read(entry.path);
    } catch {
      return; // left for a later scan
    }
    if (undeleted.get(entry.name) !== text) {
      try {
        await handler(folder, text, entry.name);
      } catch {
        return; // left for a later scan
      }
    }
    try {
      await files.remove(entry.path);
      undeleted.delete(entry.name);
    } catch (error) {
      if (!undeleted.has(entry.name)) console.warn("[mail] cannot delete the outbox note", entry.path, error);
      undeleted.set(entry.name, text);
    }
  }

  async function scan(): Promise<void> {
    let entries: OutboxEntry[];
    try {
      entries = await files.list(outbox);
    } catch {
      return;
    }
    const listed = new Set(entries.map((entry) => entry.name));
    for (const name of undeleted.keys()) if (!listed.has(name)) undeleted.delete(name);
    for (const entry of entries) {
      if (!isNoteFile(entry) || inHand.has(entry.name)) continue;
      inHand.add(entry.name);
      try {
        await take(entry);
      } finally {
        inHand.delete(entry.name);
      }
    }
  }

  try {
    outbox = await files.makeOutbox(folder);
    const stop = await files.watch(outbox, () => void scan());
    void scan();
    return stop;
  } catch (error) {
    console.error("[mail] cannot watch the outbox at", folder, error);
    return () => {};
  }
}
