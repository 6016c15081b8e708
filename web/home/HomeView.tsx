import { useState } from "react";
import { ArrowLeft, Clock, FolderOpen, Settings } from "lucide-react";
import { errorMessage, invoke } from "../bridge";
import { useWorkspaceStore } from "../workspace/store";
import { baseName } from "../files/paths";
import { layoutById } from "../workspace/layouts";
import { ParticleField } from "../art/ParticleField";
import { GlowingLogo } from "../art/GlowingLogo";
import { frameParts } from "../seams";

async function pickFolder(): Promise<string | null> {
  const picked = await invoke<string | string[] | null>("plugin:dialog|open", {
    directory: true,
    title: "Open a folder",
  });
  return typeof picked === "string" && picked !== "" ? picked : null;
}

// The start screen: open a folder, reopen a recent one.
export function HomeView({ onOpenSettings }: { onOpenSettings(): void }) {
  const recents = useWorkspaceStore((state) => state.recents);
  const workspaceLive = useWorkspaceStore((state) => state.workspaceLive);
  const [error, setError] = useState<string | null>(null);
  const folders = recents.filter((recent) => recent.projectId === undefined && recent.folder !== "");

  async function openFolder() {
    setError(null);
    try {
      const folder = await pickFolder();
      if (folder) useWorkspaceStore.getState().launchWorkspace({ layoutId: "single", folder, mode: "space" });
    } catch (failure) {
      setError(`The folder could not be opened: ${errorMessage(failure)}`);
    }
  }

  return (
    <div data-view="home" className="relative flex h-full w-full items-center justify-center overflow-hidden">
      <ParticleField className="absolute inset-0" />
      <div className="relative flex w-[30rem] max-w-[90%] flex-col items-center gap-6 qx-rise-in">
        <div className="flex flex-col items-center gap-2">
          <GlowingLogo className="qx-font-display text-6xl font-semibold tracking-wide text-accent-text">
            Korvel
          </GlowingLogo>
          <p className="text-sm text-text-secondary">Terminals, agents and their work, side by side.</p>
        </div>
        <div className="flex gap-2">
          <button
            type="button"
            onClick={() => void openFolder()}
            className="qx-press flex items-center gap-2 rounded-lg bg-accent-orange px-4 py-2 text-sm font-medium text-on-accent shadow-[0_8px_30px_-10px_var(--qx-accent-orange)]"
          >
            <FolderOpen size={16} /> Open folder
          </button>
          {workspaceLive && (
            <button
              type="button"
              onClick={() => useWorkspaceStore.getState().setView("workspace")}
              className="qx-press flex items-center gap-2 rounded-lg border border-border px-4 py-2 text-sm text-text-primary hover:border-accent-orange"
            >
              <ArrowLeft size={15} /> Back to workspace
            </button>
          )}
          <button
            type="button"
            aria-label="Settings"
            title="Settings"
            onClick={onOpenSettings}
            className="qx-press flex items-center justify-center rounded-lg border border-border px-3 text-text-secondary hover:text-text-primary"
          >
            <Settings size={15} />
          </button>
        </div>
        {error && (
          <p role="alert" className="text-center text-xs text-danger">
            {error}
          </p>
        )}
        <section aria-label="Recent folders" className="qx-plate w-full rounded-xl p-2">
          <div className="flex items-center gap-1.5 px-2 pb-1.5 pt-1 text-[11px] font-semibold uppercase tracking-[0.14em] text-text-secondary">
            <Clock size={11} /> Recent
          </div>
          {folders.length === 0 ? (
            <p className="px-2 pb-2 text-xs text-text-dim">Folders you open show here.</p>
          ) : (
            <ul>
              {folders.map((recent) => (
                <li key={recent.folder}>
                  <button
                    type="button"
                    data-recent-folder={recent.folder}
                    onClick={() =>
                      useWorkspaceStore
                        .getState()
                        .launchWorkspace({ layoutId: recent.layoutId, folder: recent.folder, mode: recent.mode })
                    }
                    className="flex w-full items-center gap-3 rounded-lg px-2 py-1.5 text-left hover:bg-raised"
                  >
                    <FolderOpen size={14} className="shrink-0 text-accent-orange" />
                    <span className="min-w-0 flex-1">
                      <span className="block truncate text-sm text-text-primary">{baseName(recent.folder)}</span>
                      <span className="block truncate text-[11px] text-text-dim">{recent.folder}</span>
                    </span>
                    <span className="shrink-0 text-[11px] text-text-secondary">
                      {layoutById(recent.layoutId).label}
                    </span>
                  </button>
                </li>
              ))}
            </ul>
          )}
        </section>
        {frameParts().homeExtras}
      </div>
    </div>
  );
}
