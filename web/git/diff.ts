// The changes of a worktree against a comparison point, as the review shows them.
import { readTextFile } from "../files/fileFunctions";
import { joinPath } from "../files/paths";
import { linkedDirExclusions } from "./links";
import { checkRevision, isObjectId } from "./refs";
import { runGit, runGitOrFail } from "./runner";

export type ChangeStatus = "added" | "modified" | "deleted" | "renamed" | "other";

export interface DiffEntry {
  path: string;
  status: ChangeStatus;
  oldPath?: string;
}

export interface FileChange {
  path: string;
  status: ChangeStatus;
  oldPath?: string;
  base: string;
  current: string;
  uncommitted: boolean;
  /** The file is binary: there is no text to compare, and base and current are empty. */
  binary?: true;
}

// A copy is shown as a modification of the new file.
export const STATUS_BY_LETTER: Readonly<Record<string, ChangeStatus>> = {
  A: "added",
  M: "modified",
  D: "deleted",
  R: "renamed",
  C: "modified",
};

// Paths are printed as they are, without git's quoting of unusual characters.
export const UNQUOTED = ["-c", "core.quotepath=false"];

export function parseNameStatus(text: string): DiffEntry[] {
  const pieces = text.split("\0").filter((piece) => piece !== "");
  const entries: DiffEntry[] = [];
  for (let i = 0; i < pieces.length; i++) {
    const letter = (pieces[i] as string).charAt(0);
    const status = STATUS_BY_LETTER[letter] ?? "other";
    if (letter === "R" || letter === "C") {
      const oldPath = pieces[i + 1];
      const path = pieces[i + 2];
      i += 2;
      if (oldPath !== undefined && path !== undefined) entries.push({ path, status, oldPath });
    } else {
      const path = pieces[i + 1];
      i += 1;
      if (path !== undefined) entries.push({ path, status });
    }
  }
  return entries;
}

export async function uncommittedPaths(worktree: string): Promise<Set<string>> {
  const out = await runGitOrFail(
    worktree,
    [...UNQUOTED, "status", "--porcelain", "-z"],
    (o) => `git status failed (${o.code})`,
  );
  const paths = new Set<string>();
  const pieces = out.stdout.split("\0");
  for (let i = 0; i < pieces.length; i++) {
    const piece = pieces[i] as string;
    if (piece.length <= 3) continue;
    paths.add(piece.slice(3));
    // A rename or copy is followed by the path it came from.
    if (piece[0] === "R" || piece[0] === "C") i++;
  }
  return paths;
}

export async function untrackedFiles(worktree: string): Promise<DiffEntry[]> {
  const out = await runGitOrFail(
    worktree,
    // A linked folder is a link to the repository's own, not a new file of the worktree.
    [
      ...UNQUOTED,
      "ls-files",
      "--others",
      "--exclude-standard",
      "-z",
      "--",
      ".",
      ...(await linkedDirExclusions(worktree)),
    ],
    (o) => `git ls-files (untracked) failed (${o.code})`,
  );
  return out.stdout
    .split("\0")
    .filter((path) => path !== "")
    .map((path) => ({ path, status: "added" as const }));
}

export function mergeByPath(first: DiffEntry[], second: DiffEntry[]): DiffEntry[] {
  const seen = new Set(first.map((entry) => entry.path));
  return [...first, ...second.filter((entry) => !seen.has(entry.path))];
}

/**
 * The paths git itself counts as binary in the diff against the point: numstat prints "-" for
 * their added and deleted lines (a NUL near the start, or a "binary" or "-diff" attribute).
 * With -z a rename's record is the two counts, an empty path, then the old and the new path.
 */
export function parseBinaryNumstat(text: string): Set<string> {
  const pieces = text.split("\0");
  const binary = new Set<string>();
  for (let i = 0; i < pieces.length; i++) {
    const match = /^([-\d]+)\t([-\d]+)\t(.*)$/s.exec(pieces[i] as string);
    if (!match) continue;
    let path = match[3] as string;
    if (path === "") {
      path = pieces[i + 2] ?? "";
      i += 2;
    }
    if (match[1] === "-" && match[2] === "-" && path !== "") binary.add(path);
  }
  return binary;
}

/** Git's own test for content it would not diff as text: a NUL within the first 8,000 bytes. */
export function looksBinary(text: string): boolean {
  return text.slice(0, 8000).includes("\0");
}

async function readOrEmpty(path: string): Promise<string | null> {
  try {
    return await readTextFile(path);
  } catch {
    return null;
  }
}

/** The changes of the worktree against a commit taken as it is (a checkpoint, a merge base). */
export async function diffAgainstPoint(worktree: string, point: string, label = point): Promise<FileChange[]> {
  checkRevision(point);
  const diff = await runGitOrFail(
    worktree,
    [...UNQUOTED, "diff", "--name-status", "-z", "--end-of-options", point, "--"],
    (o) => `git diff against ${label} failed (${o.code})`,
  );
  const numstat = await runGitOrFail(
    worktree,
    [...UNQUOTED, "diff", "--numstat", "-z", "--end-of-options", point, "--"],
    (o) => `git diff against ${label} failed (${o.code})`,
  );
  const binaryPaths = parseBinaryNumstat(numstat.stdout);
  const entries = mergeByPath(parseNameStatus(diff.stdout), await untrackedFiles(worktree));
  const uncommitted = await uncommittedPaths(worktree);
  const changes: FileChange[] = [];
  for (const entry of entries) {
    let base = "";
    if (entry.status !== "added") {
      const shown = await runGit(worktree, ["show", "--end-of-options", `${point}:${entry.oldPath ?? entry.path}`]);
      if (shown.success) base = shown.stdout;
    }
    let status = entry.status;
    let current = "";
    if (status !== "deleted") {
      current = (await readOrEmpty(joinPath(worktree, entry.path))) ?? "";
    } else {
      // Deleted in git's eyes but back on disk (for example restored as an untracked file).
      const onDisk = await readOrEmpty(joinPath(worktree, entry.path));
      if (onDisk !== null) {
        if (onDisk === base) continue;
        status = "modified";
        current = onDisk;
      }
    }
    // Shown as text, a binary file is a page of garbage; the review says it changed instead.
    const binary = binaryPaths.has(entry.path) || looksBinary(base) || looksBinary(current);
    changes.push({
      path: entry.path,
      status,
      ...(entry.oldPath !== undefined ? { oldPath: entry.oldPath } : {}),
      base: binary ? "" : base,
      current: binary ? "" : current,
      uncommitted: uncommitted.has(entry.path),
      ...(binary ? { binary: true as const } : {}),
    });
  }
  return changes;
}

export async function worktreeDiff(worktree: string, base: string): Promise<FileChange[]> {
  checkRevision(base);
  const mergeBase = await runGit(worktree, ["merge-base", "--end-of-options", base, "HEAD"]);
  const found = mergeBase.stdout.trim();
  const point = mergeBase.success && isObjectId(found) ? found : base;
  return diffAgainstPoint(worktree, point, base);
}
