// The board's choice of cloud project: the signed-in user's projects, a new one made on the
// spot, and the binding of the chosen one to the tasks, the agents and the active tab.
import { useCallback, useEffect, useLayoutEffect, useRef, useState } from "react";
import { ChevronDown, Plus, RefreshCw } from "lucide-react";
import { errorMessage } from "../bridge/errorMessage";
import { useSignedIn } from "../cloud";
import type { Project } from "../cloud/cloudClient";
import { useAgentsStore } from "../synced/agentsStore";
import { loadPageApi } from "../synced/pageApi";
import { useTasksStore } from "../synced/tasksStore";
import { useWorkspaceStore } from "../workspace/store";

const POPOVER_WIDTH = 260;
const WINDOW_MARGIN = 8;

export function chooseProject(project: Project): void {
  useTasksStore.getState().setProject(project.id);
  useWorkspaceStore.getState().bindActiveTabProject(project.id, project.name);
  void useTasksStore.getState().pullFromPlatform();
  void useAgentsStore.getState().pullFromPlatform(project.id);
}

export function ProjectPicker() {
  const signedIn = useSignedIn();
  const projectId = useTasksStore((state) => state.projectId);
  const [projects, setProjects] = useState<Project[] | null>(null);
  const [fetching, setFetching] = useState(false);
  const [failure, setFailure] = useState<string | null>(null);
  const [open, setOpen] = useState(false);
  const [naming, setNaming] = useState(false);
  const [name, setName] = useState("");
  const [creating, setCreating] = useState(false);
  const [left, setLeft] = useState(0);
  const anchor = useRef<HTMLDivElement>(null);
  const mounted = useRef(true);

  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  const fetchProjects = useCallback(async () => {
    setFetching(true);
    setFailure(null);
    try {
      const list = await (await loadPageApi()).listProjects();
      if (mounted.current) setProjects(list);
    } catch (error) {
      if (mounted.current) setFailure(errorMessage(error));
    } finally {
      if (mounted.current) setFetching(false);
    }
  }, []);

  // At the first showing signed in, and at every sign-in.
  useEffect(() => {
    if (signedIn) void fetchProjects();
  }, [signedIn, fetchProjects]);

  // A press anywhere else closes the popover.
  useEffect(() => {
    if (!open) return;
    const onPress = (event: MouseEvent) => {
      if (!anchor.current?.contains(event.target as Node)) setOpen(false);
    };
    document.addEventListener("mousedown", onPress);
    return () => document.removeEventListener("mousedown", onPress);
  }, [open]);

  // The popover stays inside the window.
  useLayoutEffect(() => {
    if (!open || !anchor.current) return;
    const box = anchor.current.getBoundingClientRect();
    const overflow = box.left + POPOVER_WIDTH + WINDOW_MARGIN - window.innerWidth;
    setLeft(overflow > 0 ? -Math.min(overflow, box.left - WINDOW_MARGIN) : 0);
  }, [open]);

  if (!signedIn) {
    return (
      <span data-project-picker className="text-xs text-text-dim" title="Connect in Settings → Platform Connection">
        Not connected
      </span>
    );
  }

  const bound = projects?.find((project) => project.id === projectId);
  const caption = projectId === null ? "Select project" : (bound?.name ?? "Project");

  const toggle = () => {
    if (!open) void fetchProjects();
    setOpen(!open);
  };
  const choose = (project: Project) => {
    chooseProject(project);
    setOpen(false);
  };
  const create = async () => {
    const trimmed = name.trim();
    if (trimmed === "" || creating) return;
    setCreating(true);
    setFailure(null);
    try {
      const project = await (await loadPageApi()).createProject(trimmed);
      if (!mounted.current) return;
      setProjects((list) => [project, ...(list ?? []).filter((other) => other.id !== project.id)]);
      setName("");
      setNaming(false);
      choose(project);
    } catch (error) {
      if (mounted.current) setFailure(errorMessage(error));
    } finally {
      if (mounted.current) setCreating(false);
    }
  };

  return (
    <div ref={anchor} data-project-picker className="relative">
      <button
        type="button"
        title="Active platform project"
        onClick={toggle}
        className="qx-press flex items-center gap-1 rounded-md border border-border px-2 py-1 text-xs text-text-primary hover:bg-raised"
      >
        <span className="max-w-[12rem] truncate">{caption}</span>
        <ChevronDown size={12} />
      </button>
      {open ? (
        <div
          data-project-popover
          className="qx-pop-in absolute top-full z-40 mt-1 flex flex-col gap-1 rounded-lg border border-border bg-surface p-2 shadow-xl"
          style={{ width: POPOVER_WIDTH, left }}
        >
          <div className="flex items-center text-[10px] uppercase tracking-wider text-text-dim">
            Projects
            <button
              type="button"
              title="Refresh"
              aria-label="Refresh"
              onClick={() => void fetchProjects()}
              className="ml-auto flex h-5 w-5 items-center justify-center rounded text-text-secondary hover:text-text-primary"
            >
              <RefreshCw size={11} className={fetching ? "animate-spin" : ""} />
            </button>
          </div>
          {fetching && projects === null ? (
            <div className="px-1 py-1 text-xs text-text-dim">Loading…</div>
          ) : projects && projects.length > 0 ? (
            <div data-project-list className="flex max-h-64 flex-col overflow-auto">
              {projects.map((project) => (
                <button
                  key={project.id}
                  type="button"
                  data-project={project.id}
                  onClick={() => choose(project)}
                  className={`truncate rounded px-2 py-1 text-left text-xs hover:bg-raised ${
                    project.id === projectId ? "text-accent-orange" : "text-text-primary"
                  }`}
                >
                  {project.name}
                </button>
              ))}
            </div>
          ) : (
            <div className="px-1 py-1 text-xs text-text-dim">No projects yet.</div>
          )}
          {naming ? (
            <div className="flex gap-1">
              <input
                autoFocus
                value={name}
                placeholder="New project name"
                onChange={(event) => setName(event.target.value)}
                onKeyDown={(event) => {
                  if (event.key === "Enter") void create();
                  if (event.key === "Escape") {
                    event.stopPropagation();
                    setNaming(false);
                  }
                }}
                className="min-w-0 flex-1 rounded border border-border bg-base px-2 py-1 text-xs text-text-primary outline-none focus:border-accent-orange"
              />
              <button
                type="button"
                disabled={name.trim() === ""}
                onClick={() => void create()}
                className="rounded border border-border px-2 text-xs text-text-primary hover:bg-raised disabled:opacity-40"
              >
                Add
              </button>
            </div>
          ) : (
            <button
              type="button"
              onClick={() => setNaming(true)}
              className="flex items-center gap-1 rounded px-2 py-1 text-left text-xs text-text-secondary hover:bg-raised"
            >
              <Plus size={11} /> New project
            </button>
          )}
          {failure ? <div className="px-1 text-[11px] text-danger">⚠ {failure}</div> : null}
        </div>
      ) : null}
    </div>
  );
}
