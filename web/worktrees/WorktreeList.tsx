// The list view: the header with Refresh, the banner, the empty states and one card per worktree.
import { FolderGit2, FolderX, GitFork, RefreshCw } from "lucide-react";
import { EmptyState } from "../art/EmptyState";
import { baseName } from "../files/paths";
import { ErrorBanner } from "./ErrorBanner";
import { usePanel } from "./panelContext";
import { WorktreeCard } from "./WorktreeCard";

function ListBody() {
  const status = usePanel((s) => s.status);
  const worktrees = usePanel((s) => s.worktrees);
  const repo = usePanel((s) => s.repo);
  if (status === "no-folder") {
    return (
      <EmptyState
        icon={FolderX}
        title="No folder open"
        hint="Open a workspace on a git repository to manage isolated worktrees for parallel agents."
      />
    );
  }
  if (status === "not-repo") {
    return (
      <EmptyState
        icon={FolderGit2}
        title="Not a git repository"
        hint="The current folder isn't a git repo. Worktree isolation needs a git project."
      />
    );
  }
  if (worktrees.length === 0 && repo !== null && (status === "idle" || status === "loading")) {
    return (
      <EmptyState
        icon={GitFork}
        title="No worktrees yet"
        hint="Launch a task agent with “Isolated worktree” and it appears here, with its own branch + directory, safe to run in parallel."
      />
    );
  }
  return (
    <ul className="space-y-2 p-4">
      {worktrees.map((worktree) => (
        <WorktreeCard key={worktree.path} worktree={worktree} />
      ))}
    </ul>
  );
}

export function WorktreeList() {
  const repo = usePanel((s) => s.repo);
  const loading = usePanel((s) => s.status === "loading");
  const refresh = usePanel((s) => s.refresh);
  return (
    <div className="flex h-full min-h-0 flex-col">
      <div className="flex h-10 shrink-0 items-center gap-2 border-b border-border px-4 text-xs">
        <GitFork size={14} className="text-accent-orange" />
        <span className="text-sm font-medium text-text-primary">Worktrees</span>
        {repo !== null && <span className="text-text-dim">· {baseName(repo)}</span>}
        <button
          type="button"
          aria-label="Refresh worktrees"
          className="ml-auto flex items-center gap-1 text-text-dim hover:text-text-primary"
          onClick={() => void refresh()}
        >
          <RefreshCw size={12} className={loading ? "animate-spin" : undefined} /> Refresh
        </button>
      </div>
      <ErrorBanner />
      <div className="min-h-0 flex-1 overflow-y-auto">
        <ListBody />
      </div>
    </div>
  );
}
