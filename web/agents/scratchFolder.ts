// The scratch folder ".korvel": where the system writes its own files (handoff briefs, mail
// notes, pasted screenshots) into a working folder, or into the home folder when that fails.
// The file system is passed in, so this logic runs against any implementation of it.
//
// A scratch folder and every folder the system makes in it must be a real folder inside the
// folder it belongs to. A repository can carry ".korvel", "mail" or "mail/outbox" as a link (git
// keeps links), and the host follows links: writing, listing or deleting there would act on
// whatever the link names, such as the user's documents. Such a folder is refused, never used.

import type { WriteOptions } from "../files/fileFunctions";

export type { WriteOptions };

const SCRATCH_FOLDER = ".korvel";

export interface ScratchFileSystem {
  joinPath(base: string, name: string): string;
  pathExists(path: string): Promise<boolean>;
  writeTextFile(path: string, text: string, options?: WriteOptions): Promise<void>;
  writeBinaryFile(path: string, bytes: Uint8Array, options?: WriteOptions): Promise<void>;
  /** Creates a folder and its missing parents; an existing folder is fine. */
  makeFolder(path: string): Promise<void>;
  homeFolder(): Promise<string>;
  /** What stands at `name` in `folder`, the entry itself and not what a link names. */
  entryKind(folder: string, name: string): Promise<EntryKind>;
}

/** "other" is anything that is neither a plain folder nor a link: a file, a pipe, a device. */
export type EntryKind = "folder" | "link" | "other" | "missing";

export interface SavedScratchFile {
  path: string;
  /** The home folder's scratch folder was used. */
  usedFallback: boolean;
}

/** An exclusive write met a file of that name: nothing was written, and no fallback is tried. */
export class ScratchNameTaken extends Error {
  constructor(readonly path: string) {
    super(`"${path}" already exists. Nothing was written.`);
  }
}

/** A scratch folder, or a folder in it, is a link or not a folder: nothing is read or written there. */
export class ScratchFolderRefused extends Error {
  constructor(
    readonly path: string,
    readonly kind: Exclude<EntryKind, "folder">,
  ) {
    super(
      kind === "link"
        ? `"${path}" is a link to somewhere else, so it is not used: nothing is read, written or deleted through it.`
        : kind === "other"
          ? `"${path}" is not a folder, so it is not used: nothing is read, written or deleted there.`
          : `"${path}" is missing or could not be made. Nothing was written there.`,
    );
  }
}

/**
 * The folder `name` in `parent`, made when missing, and refused unless it is a real folder
 * there: a link is never followed, whether it names a folder inside or outside.
 */
async function realFolder(files: ScratchFileSystem, parent: string, name: string): Promise<string> {
  const path = files.joinPath(parent, name);
  let kind = await files.entryKind(parent, name);
  if (kind === "link") throw new ScratchFolderRefused(path, kind);
  if (kind !== "folder") {
    // Made when missing; a file in the way fails here with the file system's own error.
    await files.makeFolder(path);
    // Looked at again: a link planted between the look and the making is refused all the same.
    kind = await files.entryKind(parent, name);
    if (kind !== "folder") throw new ScratchFolderRefused(path, kind);
  }
  return path;
}

/** Each folder of "a/b/c" beneath `base` in turn, each one a real folder; answers the last. */
async function realFolders(files: ScratchFileSystem, base: string, relative: string): Promise<string> {
  let folder = base;
  for (const segment of relative.split("/").filter(Boolean)) folder = await realFolder(files, folder, segment);
  return folder;
}

/**
 * A name stays inside the scratch folder: relative, with "/" between folders, and never
 * stepping up with "..".
 */
function scratchNameProblem(name: string): string | null {
  if (!name) return "The file name is empty.";
  if (/^[\\/]/.test(name) || /^[A-Za-z]:/.test(name)) return `The file name "${name}" is an absolute path.`;
  if (name.includes("..")) return `The file name "${name}" contains "..".`;
  return null;
}

async function writeInto(
  files: ScratchFileSystem,
  scratch: string,
  name: string,
  content: string | Uint8Array,
  options: WriteOptions,
): Promise<string> {
  const target = files.joinPath(scratch, name);
  const lastSlash = name.lastIndexOf("/");
  const folder = lastSlash > 0 ? await realFolders(files, scratch, name.slice(0, lastSlash)) : scratch;
  // A link planted under the name the file will have would carry the write to its target.
  if ((await files.entryKind(folder, name.slice(lastSlash + 1))) === "link")
    throw new ScratchFolderRefused(target, "link");
  try {
    if (typeof content === "string") await files.writeTextFile(target, content, options);
    else await files.writeBinaryFile(target, content, options);
  } catch (error) {
    if (options.createNew && (await files.pathExists(target))) throw new ScratchNameTaken(target);
    throw error;
  }
  return target;
}

/**
 * Creates the scratch folder of `folder` with its ".gitignore" of "*" (kept when one exists)
 * and answers its path. Without the ignore file git may list the scratch folder; the folder is
 * still made.
 */
export async function prepareScratchFolder(files: ScratchFileSystem, folder: string): Promise<string> {
  const scratch = await realFolder(files, folder, SCRATCH_FOLDER);
  try {
    const ignore = files.joinPath(scratch, ".gitignore");
    if (!(await files.pathExists(ignore))) await files.writeTextFile(ignore, "*\n");
  } catch {
    // The ignore file is a courtesy to git; its failure does not stop the write.
  }
  return scratch;
}

export async function saveIntoScratchFolder(
  files: ScratchFileSystem,
  name: string,
  content: string | Uint8Array,
  folder?: string,
  options: WriteOptions = {},
): Promise<SavedScratchFile> {
  const problem = scratchNameProblem(name);
  if (problem) throw new Error(`${problem} Nothing was written to the scratch folder.`);
  if (folder) {
    try {
      const scratch = await prepareScratchFolder(files, folder);
      return { path: await writeInto(files, scratch, name, content, options), usedFallback: false };
    } catch (error) {
      // The name is taken where the file belongs: writing it elsewhere would hide that.
      if (error instanceof ScratchNameTaken) throw error;
      // Read-only or missing working folder, or a scratch folder that is a link: the home
      // folder's scratch folder takes the file.
    }
  }
  const scratch = await realFolder(files, await files.homeFolder(), SCRATCH_FOLDER);
  return { path: await writeInto(files, scratch, name, content, options), usedFallback: true };
}

/** Creates `subfolder` inside the scratch folder of `folder` (with its ".gitignore") and answers its path. */
export async function makeScratchSubfolder(
  files: ScratchFileSystem,
  folder: string,
  subfolder: string,
): Promise<string> {
  const problem = scratchNameProblem(subfolder);
  if (problem) throw new Error(`${problem} No folder was made in the scratch folder.`);
  return realFolders(files, await prepareScratchFolder(files, folder), subfolder);
}

/**
 * Checks, making nothing, that `subfolder` of the scratch folder of `folder` and every folder
 * on the way to it are real folders; rejects with `ScratchFolderRefused` otherwise (also when
 * one is missing). For a watch that keeps using a folder it made earlier: a folder can be
 * swapped for a link while it is in use.
 */
export async function checkScratchSubfolder(
  files: Pick<ScratchFileSystem, "joinPath" | "entryKind">,
  folder: string,
  subfolder: string,
): Promise<string> {
  let path = folder;
  for (const segment of [SCRATCH_FOLDER, ...subfolder.split("/").filter(Boolean)]) {
    const kind = await files.entryKind(path, segment);
    path = files.joinPath(path, segment);
    if (kind !== "folder") throw new ScratchFolderRefused(path, kind);
  }
  return path;
}
