// The scratch folder ".korvel": where the system writes its own files (handoff briefs, mail
// notes, pasted screenshots) into a working folder, or into the home folder when that fails.
// The file system is passed in, so this logic runs against any implementation of it.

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
}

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
  if (lastSlash > 0) await files.makeFolder(files.joinPath(scratch, name.slice(0, lastSlash)));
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
  const scratch = files.joinPath(folder, SCRATCH_FOLDER);
  await files.makeFolder(scratch);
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
      // Read-only or missing working folder: the home folder's scratch folder takes the file.
    }
  }
  const scratch = files.joinPath(await files.homeFolder(), SCRATCH_FOLDER);
  await files.makeFolder(scratch);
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
  const path = files.joinPath(await prepareScratchFolder(files, folder), subfolder);
  await files.makeFolder(path);
  return path;
}
