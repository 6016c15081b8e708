// A folder's ".gitignore" as the file tree reads it.
import { readTextFile } from "../files/fileFunctions";
import { parseGitignoreRules, type IgnoreRule } from "./treeRules";

/** The rules of the file; an unreadable file gives none. */
export async function readGitignoreRules(path: string): Promise<IgnoreRule[]> {
  try {
    return parseGitignoreRules(await readTextFile(path));
  } catch {
    return [];
  }
}
