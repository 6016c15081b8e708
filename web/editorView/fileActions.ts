// What the file tree's menu does to the disk. Each action fails with a message for the menu.
import { invoke } from "../bridge";
import { deleteFile, makeFolder, pathExists, readDir, renamePath, writeTextFile } from "../files/fileFunctions";
import { baseName, joinPath, parentFolder } from "../files/paths";

export type BoxKind = "new-file" | "new-folder" | "rename";

/**
 * Whether `name` would land on another entry. A rename that changes only the letter case lands
 * on the entry itself where the file system ignores case; where it does not, the folder lists
 * an entry of exactly that name, which is another file.
 */
async function standsThere(folder: string, name: string, renaming: string | null): Promise<boolean> {
  const path = joinPath(folder, name);
  if (!(await pathExists(path))) return false;
  if (renaming === null || baseName(renaming).toLowerCase() !== name.toLowerCase() || baseName(renaming) === name)
    return true;
  try {
    return (await readDir(folder)).some((entry) => entry.name === name);
  } catch {
    return true;
  }
}

/** Carries out a box's submission; answers the error to show, or null when it is done. */
export async function submitBox(
  kind: BoxKind,
  target: { path: string; isDir: boolean },
  name: string,
): Promise<string | null> {
  const folder = kind === "rename" ? parentFolder(target.path) : target.isDir ? target.path : parentFolder(target.path);
  if (kind === "new-folder") {
    await makeFolder(joinPath(folder, name));
    return null;
  }
  if (await standsThere(folder, name, kind === "rename" ? target.path : null)) return `${name} already exists`;
  if (kind === "new-file") await writeTextFile(joinPath(folder, name), "", { createNew: true });
  else await renamePath(target.path, joinPath(folder, name));
  return null;
}

export async function deleteTarget(target: { path: string; isDir: boolean }): Promise<void> {
  await deleteFile(target.path, target.isDir ? { recursive: true } : undefined);
}

export async function revealInFileManager(path: string): Promise<void> {
  await invoke("plugin:opener|reveal_item_in_dir", { path });
}
