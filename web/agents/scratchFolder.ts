// The scratch folder ".korvel": where the system writes its own files (handoff briefs, mail
// notes, pasted screenshots) into a working folder, or into the home folder when that fails.
// The file system is passed in, so this logic runs against any implementation of it.

const SCRATCH_FOLDER = ".korvel";

export interface ScratchFileSystem {
  joinPath(base: string, name: string): string;
  pathExists(path: string): Promise<boolean>;
  writeTextFile(path: string, text: string): Promise<void>;
  writeBinaryFile(path: string, bytes: Uint8Array): Promise<void>;
  /** Creates a folder and its missing parents; an existing folder is fine. */
  makeFolder(path: string): Promise<void>;
  homeFolder(): Promise<string>;
}

export interface SavedScratchFile {
  path: string;
  /** The home folder's scratch folder was used. */
  usedFallback: boolean;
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
): Promise<string> {
  const target = files.joinPath(scratch, name);
  const lastSlash = name.lastIndexOf("/");
  if (lastSlash > 0) await files.makeFolder(files.joinPath(scratch, name.slice(0, lastSlash)));
  if (typeof content === "string") await files.writeTextFile(target, content);
  else await files.writeBinaryFile(target, content);
  return target;
}

export async function saveIntoScratchFolder(
  files: ScratchFileSystem,
  name: string,
  content: string | Uint8Array,
  folder?: string,
): Promise<SavedScratchFile> {
  const problem = scratchNameProblem(name);
  if (problem) throw new Error(`${problem} Nothing was written to the scratch folder.`);
  if (folder) {
    try {
      const scratch = files.joinPath(folder, SCRATCH_FOLDER);
      await files.makeFolder(scratch);
      try {
        const ignore = files.joinPath(scratch, ".gitignore");
        if (!(await files.pathExists(ignore))) await files.writeTextFile(ignore, "*\n");
      } catch {
        // Without the ignore file git may list the scratch folder; the file is still written.
      }
      return { path: await writeInto(files, scratch, name, content), usedFallback: false };
    } catch {
      // Read-only or missing working folder: the home folder's scratch folder takes the file.
    }
  }
  const scratch = files.joinPath(await files.homeFolder(), SCRATCH_FOLDER);
  await files.makeFolder(scratch);
  return { path: await writeInto(files, scratch, name, content), usedFallback: true };
}
