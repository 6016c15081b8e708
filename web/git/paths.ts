// Pure path rules of worktrees: where they live and how two paths are compared.
import { baseName, joinPath } from "../files/paths";

/**
 * The form two paths are compared in: "/" separators, "." and ".." resolved, no trailing "/".
 * Case is kept, as file names are case-sensitive here; ".." is resolved so that
 * "<base>/../x" is not taken to lie inside "<base>".
 */
export function comparablePath(path: string): string {
  const slashed = path.replace(/\\/g, "/");
  const absolute = slashed.startsWith("/");
  const parts: string[] = [];
  for (const part of slashed.split("/")) {
    if (part === "" || part === ".") continue;
    if (part === "..") {
      if (parts.length > 0 && parts[parts.length - 1] !== "..") parts.pop();
      else if (!absolute) parts.push("..");
      continue;
    }
    parts.push(part);
  }
  return (absolute ? "/" : "") + parts.join("/");
}

function isUnder(path: string, base: string): boolean {
  const p = comparablePath(path);
  const b = comparablePath(base);
  if (b === "/") return p.startsWith("/");
  return p === b || p.startsWith(b + "/");
}

/** The folder beside the repository that new worktrees are made in: "<parent>/<name>-worktrees". */
export function defaultWorktreeBase(repo: string): string {
  const trimmed = repo.replace(/[\\/]+$/, "");
  const cut = Math.max(trimmed.lastIndexOf("/"), trimmed.lastIndexOf("\\"));
  const parent = cut > 0 ? trimmed.slice(0, cut) : repo;
  return joinPath(parent, `${baseName(repo)}-worktrees`);
}

/** The folder inside the repository that other tools keep their worktrees in. */
export function harnessWorktreeBase(repo: string): string {
  return joinPath(repo, ".worktrees");
}

export function isInsideBase(repo: string, path: string): boolean {
  return isUnder(path, defaultWorktreeBase(repo)) || isUnder(path, harnessWorktreeBase(repo));
}

/** A worktree's folder name: its branch with every separator turned into "-". */
export function sanitizeForPath(branch: string): string {
  return branch.replace(/[\\/]/g, "-");
}

/** Whether an open file is the file a diff entry names, inside the worktree or by suffix. */
export function fileMatchesDiff(file: string, worktree: string, diffPath: string): boolean {
  const f = comparablePath(file);
  const w = comparablePath(worktree);
  const d = comparablePath(diffPath);
  if (f.startsWith(w + "/")) return f === `${w}/${d}`;
  return f === d || f.endsWith("/" + d);
}
