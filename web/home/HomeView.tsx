import { FolderGit2, FolderOpen, LoaderCircle, Mic, Plus, Settings, SquareTerminal, Trash2 } from "lucide-react";
import type { Project } from "../cloud/cloudClient";
import { useSignedIn } from "../cloud";
import { invoke } from "../bridge";
import { useWorkspaceStore } from "../workspace/store";
import { ParticleField } from "../art/ParticleField";
import { GlowingLogo } from "../art/GlowingLogo";
import { BreathingAura } from "../art/BreathingAura";
import { AccentArtwork } from "../art/AccentArtwork";
import ascensionUrl from "../art/ascension.svg";
import { folderLabel, localWorkspaces, ORLUND_LAUNCH, projectLaunch, recentLaunch } from "./homeLogic";
import { useCloudProjects, type CloudProjects } from "./useCloudProjects";
import { useVoiceLauncher } from "./useVoiceLauncher";

const openWithDesktop = (address: string) => invoke<null>("plugin:shell|open", { path: address });

export interface HomeViewProps {
  onOpenFolder(): void;
  onOpenSettings(): void;
}

// The screen with no workspace open: the cloud projects and local workspaces to reopen, the
// way into the new-workspace wizard, the settings, the voice app and the house model.
export function HomeView({ onOpenFolder, onOpenSettings }: HomeViewProps) {
  const signedIn = useSignedIn();
  const recents = useWorkspaceStore((state) => state.recents);
  const cloud = useCloudProjects(signedIn, (projectId) => useWorkspaceStore.getState().forgetProject(projectId));
  const voice = useVoiceLauncher(openWithDesktop);
  const folders = localWorkspaces(recents);
  const launch = useWorkspaceStore.getState().launchWorkspace;

  return (
    <div data-view="home" className="relative flex h-full w-full overflow-hidden">
      <ParticleField className="absolute inset-0" />
      <div
        aria-hidden="true"
        className="pointer-events-none absolute inset-0"
        style={{
          background:
            "radial-gradient(ellipse at 60% 45%, color-mix(in srgb, var(--qx-accent-orange) 12%, transparent), transparent 60%), radial-gradient(ellipse at center, transparent 55%, rgb(0 0 0 / 0.45))",
        }}
      />
      <aside className="qx-glass-soft relative flex w-[15rem] shrink-0 flex-col border-r border-border">
        <div className="flex items-center justify-between px-3 pb-2 pt-3">
          <h2 className="text-[11px] font-semibold uppercase tracking-[0.14em] text-text-secondary">
            {signedIn ? "Projects" : "Workspaces"}
          </h2>
          <button
            type="button"
            title="New workspace"
            aria-label="New workspace"
            onClick={onOpenFolder}
            className="qx-iconbtn flex h-6 w-6 items-center justify-center rounded-md text-text-secondary hover:bg-raised hover:text-text-primary"
          >
            <Plus size={14} />
          </button>
        </div>
        <div data-home-list className="qx-scroll-thin min-h-0 flex-1 overflow-y-auto px-2 pb-2">
          {signedIn && <CloudProjectRows cloud={cloud} onOpen={(project) => launch(projectLaunch(project, recents))} />}
          {folders.length > 0 && (
            <section data-local-workspaces className={signedIn ? "mt-3" : ""}>
              {signedIn && (
                <h3 className="px-2 pb-1 text-[10px] font-semibold uppercase tracking-[0.14em] text-text-dim">
                  Local workspaces
                </h3>
              )}
              <ul>
                {folders.map((recent) => (
                  <li key={recent.folder}>
                    <button
                      type="button"
                      data-recent-folder={recent.folder}
                      title={recent.folder}
                      onClick={() => launch(recentLaunch(recent))}
                      className="flex w-full items-center gap-2 rounded-md px-2 py-1.5 text-left text-sm hover:bg-raised"
                    >
                      <SquareTerminal size={14} className="shrink-0 text-accent-orange" />
                      <span className="min-w-0 flex-1 truncate text-text-primary">{folderLabel(recent.folder)}</span>
                      {recent.agentCount > 0 && (
                        <span className="shrink-0 rounded-full bg-raised px-1.5 text-[10px] text-text-secondary">
                          {recent.agentCount}
                        </span>
                      )}
                    </button>
                  </li>
                ))}
              </ul>
            </section>
          )}
          {!signedIn && folders.length === 0 && <p className="px-2 py-1 text-xs text-text-dim">No workspaces yet.</p>}
        </div>
        <footer className="flex flex-col gap-1 border-t border-border p-2">
          <button
            type="button"
            title="Open KorvelVoice"
            onClick={() => void voice.launch()}
            className="flex items-center gap-2 rounded-md px-2 py-1.5 text-left text-sm text-text-secondary hover:bg-raised hover:text-text-primary"
          >
            <Mic size={14} /> KorvelVoice
          </button>
          {voice.message !== null && (
            <p data-voice-message role="status" className="px-2 text-[11px] leading-snug text-text-dim">
              {voice.message}
            </p>
          )}
          <button
            type="button"
            aria-label="Settings"
            onClick={onOpenSettings}
            className="flex items-center gap-2 rounded-md px-2 py-1.5 text-left text-sm text-text-secondary hover:bg-raised hover:text-text-primary"
          >
            <Settings size={14} /> Settings
          </button>
        </footer>
      </aside>
      <main className="relative flex min-w-0 flex-1 flex-col items-center justify-center">
        <AccentArtwork picture={ascensionUrl} opacity={0.2} size="auto 95%" className="absolute inset-0" />
        <div className="qx-rise-in relative flex flex-col items-center gap-2" style={{ animationDelay: "20ms" }}>
          <div className="relative">
            <BreathingAura className="absolute -inset-10 rounded-full bg-accent-orange/20 blur-3xl" />
            <GlowingLogo className="qx-logo-glow qx-font-display relative text-7xl font-semibold tracking-wide text-accent-text">
              Korvel
            </GlowingLogo>
          </div>
          <p className="text-base text-text-primary">Build without limitations.</p>
          <p className="text-sm text-text-secondary">Open a folder to begin.</p>
        </div>
        <div className="qx-rise-in relative mt-8 flex flex-col items-center gap-3" style={{ animationDelay: "90ms" }}>
          <button
            type="button"
            data-open-folder
            onClick={onOpenFolder}
            className="qx-plate qx-lift flex items-center gap-3 rounded-xl px-4 py-3 text-left"
            style={{ width: "clamp(220px, 24vw, 300px)" }}
          >
            <FolderOpen size={22} className="shrink-0 text-accent-orange" />
            <span className="min-w-0">
              <span className="block text-sm font-medium text-text-primary">Open a folder</span>
              <span className="block text-[11px] text-text-secondary">
                Terminals, agents and worktrees for one codebase
              </span>
            </span>
          </button>
          <button
            type="button"
            data-talk-to-orlund
            onClick={() => launch(ORLUND_LAUNCH)}
            className="text-xs text-text-secondary underline-offset-2 hover:text-accent-text hover:underline"
          >
            or talk to Orlund, the Korvel model
          </button>
        </div>
      </main>
    </div>
  );
}

function CloudProjectRows({ cloud, onOpen }: { cloud: CloudProjects; onOpen(project: Project): void }) {
  if (cloud.failed) {
    return (
      <div className="flex items-center justify-between px-2 py-1 text-xs">
        <span className="text-text-dim">Couldn't load projects.</span>
        <button type="button" onClick={cloud.retry} className="text-accent-text hover:underline">
          Retry
        </button>
      </div>
    );
  }
  if (cloud.projects === null) return <p className="px-2 py-1 text-xs text-text-dim">Loading projects…</p>;
  if (cloud.projects.length === 0) return <p className="px-2 py-1 text-xs text-text-dim">No projects yet.</p>;
  return (
    <>
      <ul data-cloud-projects>
        {cloud.projects.map((project) => (
          <li key={project.id} data-project-row={project.id}>
            {cloud.confirmingId === project.id ? (
              <ConfirmDelete project={project} cloud={cloud} />
            ) : (
              <div className="group relative">
                <button
                  type="button"
                  data-project={project.id}
                  title={project.description || project.name}
                  onClick={() => onOpen(project)}
                  className="flex w-full items-center gap-2 rounded-md py-1.5 pl-2 pr-7 text-left text-sm hover:bg-raised"
                >
                  <FolderGit2 size={14} className="shrink-0 text-accent-orange" />
                  <span className="min-w-0 flex-1 truncate text-text-primary">{project.name}</span>
                </button>
                <button
                  type="button"
                  title={`Delete ${project.name}`}
                  aria-label={`Delete ${project.name}`}
                  onClick={() => cloud.askToDelete(project.id)}
                  className="absolute right-1 top-1/2 hidden -translate-y-1/2 rounded p-1 text-text-dim hover:text-danger group-hover:block group-focus-within:block"
                >
                  <Trash2 size={12} />
                </button>
              </div>
            )}
          </li>
        ))}
      </ul>
      {cloud.deleteError !== null && (
        <p data-delete-error role="alert" className="px-2 pt-1 text-[11px] text-danger">
          {cloud.deleteError}
        </p>
      )}
    </>
  );
}

function ConfirmDelete({ project, cloud }: { project: Project; cloud: CloudProjects }) {
  const deleting = cloud.deletingId === project.id;
  return (
    <div data-confirm-delete className="rounded-md bg-raised px-2 py-1.5 text-xs">
      <p className="text-text-primary">
        Delete <span className="font-medium">{project.name}</span> and its tasks &amp; agents?
      </p>
      <div className="mt-1.5 flex gap-1.5">
        <button
          type="button"
          disabled={deleting}
          onClick={() => void cloud.deleteProject(project)}
          className="flex min-w-[3.5rem] items-center justify-center rounded bg-danger px-2 py-0.5 text-on-accent disabled:opacity-70"
        >
          {deleting ? <LoaderCircle size={12} className="animate-spin" aria-label="Deleting" /> : "Delete"}
        </button>
        <button
          type="button"
          disabled={deleting}
          onClick={cloud.cancelDelete}
          className="rounded border border-border px-2 py-0.5 text-text-secondary disabled:opacity-70"
        >
          Cancel
        </button>
      </div>
    </div>
  );
}
