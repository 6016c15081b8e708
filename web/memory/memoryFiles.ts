// The memory folder on disk: reading its notes and writing a new one.
import { makeFolder, pathExists, readDir, readTextFile, writeTextFile } from "../files/fileFunctions";
import { joinPath } from "../files/paths";
import { memorySlug, noteFileText, parseLinks, parseNote, type MemoryNote } from "./memoryNotes";

export const MEMORY_FOLDER_NAME = ".korvelmemory";

export function memoryFolder(workingFolder: string): string {
  return joinPath(workingFolder, MEMORY_FOLDER_NAME);
}

/** The notes of the folder's memory in listing order; a missing folder or file is left out. */
export async function loadMemoryNotes(workingFolder: string): Promise<MemoryNote[]> {
  let entries;
  try {
    entries = await readDir(memoryFolder(workingFolder));
  } catch {
    return [];
  }
  const notes: MemoryNote[] = [];
  for (const entry of entries) {
    // A link is read like a file: one to a note is a note, a dangling one fails to read.
    if ((entry.isDir && !entry.isLink) || !entry.name.endsWith(".md")) continue;
    try {
      notes.push(parseNote(entry.name, entry.path, await readTextFile(entry.path)));
    } catch {
      // A note that cannot be read is not part of the memory.
    }
  }
  return notes;
}

/** The first id from the title's slug whose file does not exist: slug, slug-2, slug-3, … */
async function freeNoteId(folder: string, title: string): Promise<string> {
  const slug = memorySlug(title);
  let id = slug;
  for (let suffix = 2; await pathExists(joinPath(folder, `${id}.md`)); suffix++) id = `${slug}-${suffix}`;
  return id;
}

export async function createNote(
  workingFolder: string,
  title: string,
  body: string,
  tags: string[] = [],
): Promise<MemoryNote> {
  const folder = memoryFolder(workingFolder);
  if (!(await pathExists(folder))) await makeFolder(folder);
  const id = await freeNoteId(folder, title);
  const path = joinPath(folder, `${id}.md`);
  const date = new Date().toISOString().slice(0, 10);
  // Written exclusively: a note that appeared under this name since the look-up is not replaced.
  await writeTextFile(path, noteFileText({ title, tags, date, id }, body), { createNew: true });
  return { id, title, tags, date, path, content: body, links: parseLinks(body) };
}
