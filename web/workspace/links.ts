// The workspace store's ties to other features, each loaded on first use. Tests and the
// features themselves replace the defaults through the setters below.

// The two git-module functions that worktree placement needs.
export interface WorktreeGit {
  createWorktree(
    repo: string,
    branch: string,
    base?: string,
  ): Promise<{ path: string; branch: string; head: string | null }>;
  removeWorktree(repo: string, worktree: string, options?: { force?: boolean }): Promise<unknown>;
}

const loadGitModule = (): Promise<WorktreeGit> => import("../git/load").then((module) => module.loadGit());
let gitLoader = loadGitModule;

// Null puts back the real git module.
export function setGitModuleLoader(loader: (() => Promise<WorktreeGit>) | null): void {
  gitLoader = loader ?? loadGitModule;
}

export function loadWorktreeGit(): Promise<WorktreeGit> {
  return gitLoader();
}

// What binding a tab to a cloud project needs of the cloud client and the task and agent stores.
export interface ProjectStores {
  // The ids of the signed-in user's projects; rejects when nobody is signed in or the request fails.
  listProjectIds(): Promise<string[]>;
  setTaskProject(projectId: string | null): void | Promise<void>;
  pullTasks(): Promise<unknown>;
  pullAgents(projectId: string): Promise<unknown>;
}

// None until the cloud stores register themselves: binding is then a no-op.
let projectStoresLoader: (() => Promise<ProjectStores>) | null = null;

export function setProjectStoresLoader(loader: (() => Promise<ProjectStores>) | null): void {
  projectStoresLoader = loader;
}

// Binds the task and agent stores to a project, in the background, swallowing every error.
// A project the service no longer lists is not bound; onGone lets the caller forget it.
export async function bindProjectStores(projectId: string, onGone: () => void): Promise<void> {
  try {
    if (!projectStoresLoader) return;
    const stores = await projectStoresLoader();
    let known = true;
    try {
      known = (await stores.listProjectIds()).includes(projectId);
    } catch {
      // Not signed in or the request failed: go on as if the project existed.
    }
    if (!known) {
      onGone();
      return;
    }
    await stores.setTaskProject(projectId);
    await Promise.all([stores.pullTasks(), stores.pullAgents(projectId)]);
  } catch {
    // Binding is best effort; the workspace works without it.
  }
}

export async function clearTaskProject(): Promise<void> {
  try {
    if (projectStoresLoader) await (await projectStoresLoader()).setTaskProject(null);
  } catch {
    // Best effort, as above.
  }
}

// The swarm store follows a respawned pane to its new id.
let paneRenamed: (oldId: string, newId: string) => void = () => {};

export function setPaneRenamedHandler(handler: (oldId: string, newId: string) => void): void {
  paneRenamed = handler;
}

export function notifyPaneRenamed(oldId: string, newId: string): void {
  try {
    paneRenamed(oldId, newId);
  } catch {
    // A failing listener must not undo the respawn.
  }
}
