// Watching a folder's outbox, where agents write their notes: every ".md" file directly in it
// that reads as a note is read once, handed on and deleted. A file that is no note is left
// where it is and not read again until it changes: the outbox is the only place the system
// deletes files it did not write, and only notes are ever deleted there.
//
// The outbox and the folders above it up to the working folder (".korvel", "mail") must be
// real folders: a repository can carry any of them as a link, which would make the outbox
// whatever folder the link names. Such an outbox is refused and nothing in it is touched; it is
// checked again before every scan, since a folder can be swapped for a link while watched.

import { checkFolderUnderKorvel, makeFolderUnderKorvel } from "../agents/saveUnderKorvel";
import { ScratchFolderRefused } from "../agents/scratchFolder";
import { deleteFile, readDir, readTextFile } from "../files/fileFunctions";
import { baseName } from "../files/paths";
import { watchPaths } from "../files/watch";
import { OUTBOX_FOLDER, parseOutboxNote } from "./notes";
import { clearRefusedOutbox, reportRefusedOutbox } from "./refusedOutboxes";

export const OUTBOX_WATCH_DELAY_MS = 400;

export interface OutboxEntry {
  name: string;
  path: string;
  isFile: boolean;
  isLink: boolean;
}

/** The file operations of an outbox watch; the page's go to the host. */
export interface OutboxFiles {
  /**
   * Creates the outbox of `folder` (and its scratch folder) and answers its path; rejects with
   * `ScratchFolderRefused` when it or a folder on its way is a link or no folder.
   */
  makeOutbox(folder: string): Promise<string>;
  /** Rejects with `ScratchFolderRefused` when the outbox made earlier is no longer a real folder. */
  checkOutbox(folder: string): Promise<void>;
  /** `onChange` gets the paths the change named (possibly none). */
  watch(path: string, onChange: (paths: readonly string[]) => void): Promise<() => void>;
  list(path: string): Promise<OutboxEntry[]>;
  read(path: string): Promise<string>;
  /** Rejects when the file could not be deleted. */
  remove(path: string): Promise<void>;
}

export type OutboxHandler = (folder: string, text: string, fileName: string) => Promise<unknown>;

const hostOutboxFiles: OutboxFiles = {
  makeOutbox: (folder) => makeFolderUnderKorvel(folder, OUTBOX_FOLDER),
  checkOutbox: async (folder) => void (await checkFolderUnderKorvel(folder, OUTBOX_FOLDER)),
  watch: (path, onChange) => watchPaths([path], (event) => onChange(event.paths), { delayMs: OUTBOX_WATCH_DELAY_MS }),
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
 * nothing; an outbox that is a link, or lies behind one, is reported and never watched.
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
  // Files that are no note: never deleted, and not read again until a change names them.
  const leftAlone = new Set<string>();
  let outbox = "";
  let stopWatch: (() => void) | null = null;
  let ended = false;

  function end(): void {
    ended = true;
    stopWatch?.();
    stopWatch = null;
  }

  async function take(entry: OutboxEntry): Promise<void> {
    let text: string;
    try {
      text = await files.read(entry.path);
    } catch {
      return; // left for a later scan
    }
    if (!parseOutboxNote(text, entry.name)) {
      leftAlone.add(entry.name);
      console.warn(`[mail] ${entry.name} in the outbox of ${folder} is not a mail note; it is left as it is`);
      return;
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

  // False when the outbox is refused (the watch then ends) or gone for now.
  async function stillReal(): Promise<boolean> {
    try {
      await files.checkOutbox(folder);
      return true;
    } catch (error) {
      if (error instanceof ScratchFolderRefused && error.kind !== "missing") {
        reportRefusedOutbox(folder, error);
        end();
      }
      return false;
    }
  }

  async function scan(changed: readonly string[] = []): Promise<void> {
    for (const path of changed) leftAlone.delete(baseName(path));
    if (ended || !(await stillReal())) return;
    let entries: OutboxEntry[];
    try {
      entries = await files.list(outbox);
    } catch {
      return;
    }
    const listed = new Set(entries.map((entry) => entry.name));
    for (const name of undeleted.keys()) if (!listed.has(name)) undeleted.delete(name);
    for (const name of leftAlone) if (!listed.has(name)) leftAlone.delete(name);
    for (const entry of entries) {
      if (ended) return;
      if (!isNoteFile(entry) || inHand.has(entry.name) || leftAlone.has(entry.name)) continue;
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
    clearRefusedOutbox(folder);
  } catch (error) {
    if (error instanceof ScratchFolderRefused) reportRefusedOutbox(folder, error);
    else console.error("[mail] cannot watch the outbox at", folder, error);
    return () => {};
  }
  try {
    stopWatch = await files.watch(outbox, (paths) => void scan(paths));
  } catch (error) {
    console.error("[mail] cannot watch the outbox at", folder, error);
    return () => {};
  }
  void scan();
  return () => end();
}
