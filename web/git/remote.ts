// Bringing a worktree's branch home: merge into a branch of the repository, push, and the
// address of the page that opens a pull request.
import { checkBranch, isObjectId } from "./refs";
import { currentBranch } from "./worktrees";
import { failureText, runGit, runGitOrFail } from "./runner";

/** Where a branch is switched to by name, and a remembered commit by detaching at it. */
function switchArgs(place: string): string[] {
  return isObjectId(place) ? ["switch", "--detach", "--end-of-options", place] : ["switch", "--end-of-options", place];
}

export async function mergeBranch(repo: string, branch: string, target: string): Promise<string> {
  checkBranch(branch);
  checkBranch(target);
  // A failed merge is aborted, and an abort resets tracked files: changes made to them in the
  // main checkout would be lost with it, so the merge does not start while they exist.
  const tracked = await runGitOrFail(
    repo,
    ["status", "--porcelain", "--untracked-files=no"],
    () => `Could not read the status of ${repo}, so ${branch} was not merged.`,
  );
  if (tracked.stdout.trim() !== "") {
    throw new Error(
      `The checkout at ${repo} has uncommitted changes to tracked files, so ${branch} was not merged into ${target}; commit or stash them first.`,
    );
  }
  let place = await currentBranch(repo);
  if (place === null) {
    const head = await runGit(repo, ["rev-parse", "HEAD"]);
    place = head.success ? head.stdout.trim() : "";
  }
  await runGitOrFail(repo, switchArgs(target), () => `checkout ${target} failed`);
  const merged = await runGit(repo, ["merge", "--no-edit", "--end-of-options", branch]);
  if (!merged.success) {
    await runGit(repo, ["merge", "--abort"]);
    if (place !== "" && place !== target) await runGit(repo, switchArgs(place));
    throw new Error(failureText(merged, `merge ${branch} failed (conflicts?)`));
  }
  return merged.stdout.trim();
}

export async function remoteUrl(repo: string): Promise<string | null> {
  const out = await runGit(repo, ["remote", "get-url", "origin"]);
  const url = out.stdout.trim();
  return out.success && url !== "" ? url : null;
}

export async function pushBranch(worktree: string, branch: string): Promise<void> {
  checkBranch(branch);
  await runGitOrFail(worktree, ["push", "-u", "--end-of-options", "origin", branch], () => "git push failed");
}

/** The web host whose compare page opens a pull request. */
export const PULL_REQUEST_HOST = "github.com";

const HOST_PATTERN = PULL_REQUEST_HOST.replace(/\./g, "\\.");
const HTTPS_REMOTE = new RegExp(`^https?://(?:[^@/]+@)?${HOST_PATTERN}/([^/\\s]+)/([^/\\s]+?)(?:\\.git)?/?$`, "i");
const SSH_REMOTE = new RegExp(`^(?:ssh://)?git@${HOST_PATTERN}[:/]([^/\\s]+)/([^/\\s]+?)(?:\\.git)?/?$`, "i");

export function encodePathSegments(name: string): string {
  return name.split("/").map(encodeURIComponent).join("/");
}

export function pullRequestUrl(remote: string, base: string, branch: string): string | null {
  const url = remote.trim();
  const match = HTTPS_REMOTE.exec(url) ?? SSH_REMOTE.exec(url);
  if (match === null) return null;
  const [, owner, repo] = match;
  return (
    `https://${PULL_REQUEST_HOST}/${owner}/${repo}/compare/` +
    `${encodePathSegments(base)}...${encodePathSegments(branch)}?expand=1`
  );
}
