// The front end's access to the developer's files: file operations over the host's "fs"
// plugin, which confines every path to the file-system scope (the home and application-data
// folders, minus protected credential locations). An operation outside it fails like any other
// file error. The pure path functions are in paths.ts.

import { invoke } from "../bridge";
import { ALWAYS_HIDDEN, baseName, joinPath } from "./paths";

export { ALWAYS_HIDDEN };

export interface DirEntry {
  name: string;
  path: string;
  /** Also true for an entry that is neither a file nor a folder, such as a link. */
  isDir: boolean;
  /** A symbolic link, whatever it points to. */
  isLink: boolean;
}

export interface WriteOptions {
  /** Create the file, failing when one of that name exists. */
  createNew?: boolean;
}

/** What the plugin's read_dir answers per entry. */
interface PluginDirEntry {
  name: string;
  isDirectory: boolean;
  isFile: boolean;
  isSymlink: boolean;
}

/** Folders the file walk does not enter (the tree still shows them). */
const WALK_SKIPPED_DIRS: ReadonlySet<string> = new Set([
  ".venv",
  ".idea",
  ".vscode",
  ".gradle",
  ".pytest_cache",
  ".mypy_cache",
  ".vite",
  ".yarn",
  ".pnpm-store",
]);

export async function readDir(folder: string): Promise<DirEntry[]> {
  const raw = await invoke<PluginDirEntry[]>("plugin:fs|read_dir", { path: folder });
  const entries = raw
    .filter((entry) => entry.name)
    .map((entry) => ({
      name: entry.name,
      path: joinPath(folder, entry.name),
      isDir: entry.isDirectory || (!entry.isFile && !entry.isDirectory),
      isLink: entry.isSymlink,
    }));
  return entries.sort((a, b) => (a.isDir === b.isDir ? a.name.localeCompare(b.name) : a.isDir ? -1 : 1));
}

/** What stands at each name of a folder, as its listing tells it: a link is named a link. */
export type FolderKinds = ReadonlyMap<string, "folder" | "link" | "other">;

/**
 * The kind of every entry of `folder`, from one listing that never looks through a link; null
 * when the folder cannot be listed.
 */
export async function folderKinds(folder: string): Promise<FolderKinds | null> {
  let raw: PluginDirEntry[];
  try {
    raw = await invoke<PluginDirEntry[]>("plugin:fs|read_dir", { path: folder });
  } catch {
    return null;
  }
  return new Map(
    raw.map((entry) => [entry.name, entry.isSymlink ? "link" : entry.isDirectory ? "folder" : "other"] as const),
  );
}

/**
 * What stands at `name` in `folder`, told by the folder's listing, which names a link as a link
 * and never looks through it: "missing" when the folder cannot be listed or holds no such
 * entry.
 */
export async function entryKind(folder: string, name: string): Promise<"folder" | "link" | "other" | "missing"> {
  return (await folderKinds(folder))?.get(name) ?? "missing";
}

// The host answers a file in one reply and refuses one above 32 MB, with a message saying so.
export function readTextFile(path: string): Promise<string> {
  return invoke<string>("plugin:fs|read_text_file", { path });
}

/** The file's bytes; the plugin answers them as a list of numbers. */
export async function readBinaryFile(path: string): Promise<Uint8Array> {
  const raw = await invoke<number[] | Uint8Array | ArrayBuffer>("plugin:fs|read_file", { path });
  if (raw instanceof Uint8Array) return raw;
  if (raw instanceof ArrayBuffer) return new Uint8Array(raw);
  return Uint8Array.from(raw);
}

/**
 * A file that reads but is not text the editor could write back unchanged: its bytes are not
 * valid UTF-8, or hold a NUL.
 */
export class NotUtf8TextError extends Error {
  constructor(readonly path: string) {
    super(`${baseName(path)} is not UTF-8 text; it was opened read-only and nothing will be written`);
    this.name = "NotUtf8TextError";
  }
}

/**
 * The decoded text of bytes that are valid UTF-8 without a NUL, or null. A byte-order mark
 * stays in the text, so that writing the text back gives the same bytes.
 */
export function strictUtf8(bytes: Uint8Array): string | null {
  if (bytes.includes(0)) return null;
  try {
    return new TextDecoder("utf-8", { fatal: true, ignoreBOM: true }).decode(bytes);
  } catch {
    return null;
  }
}

/**
 * The file's text, decided from its bytes: a file that is not UTF-8 text fails with
 * NotUtf8TextError instead of coming back with its bad bytes replaced, which a save would then
 * write over the original.
 */
export async function readUtf8TextFile(path: string): Promise<string> {
  const text = strictUtf8(await readBinaryFile(path));
  if (text === null) throw new NotUtf8TextError(path);
  return text;
}

export async function writeTextFile(path: string, text: string, options?: WriteOptions): Promise<void> {
  await invoke("plugin:fs|write_text_file", { path, data: text, ...(options ? { options } : {}) });
}

/**
 * The bytes travel as a bytes payload (no number arrays): one line of JSON with the
 * arguments, then the file's bytes, as the plugin's write_file reads them.
 */
function encodeWriteFilePayload(path: string, bytes: Uint8Array, options?: WriteOptions): Uint8Array {
  const header = new TextEncoder().encode(JSON.stringify(options ? { path, options } : { path }) + "\n");
  const payload = new Uint8Array(header.length + bytes.length);
  payload.set(header, 0);
  payload.set(bytes, header.length);
  return payload;
}

export async function writeBinaryFile(path: string, bytes: Uint8Array, options?: WriteOptions): Promise<void> {
  await invoke("plugin:fs|write_file", encodeWriteFilePayload(path, bytes, options));
}

/** Makes the folder and any missing parents; a folder that exists already is left as it is. */
export async function makeFolder(path: string): Promise<void> {
  await invoke("plugin:fs|mkdir", { path, options: { recursive: true } });
}

/** Removes a file, or with `recursive` a folder and everything in it (links inside are removed,
 * never followed); rejects when it could not be removed. */
export async function deleteFile(path: string, options?: { recursive?: boolean }): Promise<void> {
  await invoke("plugin:fs|remove", options?.recursive ? { path, options: { recursive: true } } : { path });
}

/** Moves `from` to `to`; refused, changing nothing, when another entry stands at `to`. */
export async function renamePath(from: string, to: string): Promise<void> {
  await invoke("plugin:fs|rename", { oldPath: from, newPath: to });
}

export async function removeFile(path: string): Promise<void> {
  try {
    await deleteFile(path);
  } catch {
    // Callers remove files that may already be gone; every failure is ignored.
  }
}

export async function pathExists(path: string): Promise<boolean> {
  try {
    return (await invoke<boolean>("plugin:fs|exists", { path })) === true;
  } catch {
    return false;
  }
}

export interface WalkOptions {
  maxFiles?: number;
  maxDepth?: number;
}

/** File paths under `root`, depth first (sub-folders before a folder's own files). */
export async function walkFiles(root: string, options: WalkOptions = {}): Promise<string[]> {
  const maxFiles = options.maxFiles ?? 5000;
  const maxDepth = options.maxDepth ?? 8;
  const files: string[] = [];

  async function walk(folder: string, depth: number): Promise<void> {
    if (depth > maxDepth || files.length >= maxFiles) return;
    let entries: DirEntry[];
    try {
      entries = await readDir(folder);
    } catch {
      return; // an unreadable folder is skipped silently
    }
    for (const entry of entries) {
      if (files.length >= maxFiles) return;
      if (ALWAYS_HIDDEN.has(entry.name)) continue;
      if (entry.isDir) {
        if (!WALK_SKIPPED_DIRS.has(entry.name)) await walk(entry.path, depth + 1);
      } else {
        files.push(entry.path);
      }
    }
  }

  await walk(root, 0);
  return files;
}
