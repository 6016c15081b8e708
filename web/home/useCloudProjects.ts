// The home screen's cloud projects: the list (loaded whenever the sign-in changes or the user
// asks again), and the deletion of one project with its confirmation.
import { useEffect, useRef, useState } from "react";
import type { Project } from "../cloud/cloudClient";
import { deletionError } from "./homeLogic";

export interface ProjectService {
  listProjects(): Promise<Project[]>;
  deleteProject(projectId: string): Promise<unknown>;
}

const loadService = async (): Promise<ProjectService> => (await import("../cloud/platformApi")).platformApi;

export interface CloudProjects {
  projects: Project[] | null;
  failed: boolean;
  retry(): void;
  confirmingId: string | null;
  deletingId: string | null;
  deleteError: string | null;
  askToDelete(projectId: string): void;
  cancelDelete(): void;
  deleteProject(project: Project): Promise<void>;
}

export function useCloudProjects(
  signedIn: boolean,
  forgetProject: (projectId: string) => void,
  service: () => Promise<ProjectService> = loadService,
): CloudProjects {
  const [projects, setProjects] = useState<Project[] | null>(null);
  const [failed, setFailed] = useState(false);
  const [reloads, setReloads] = useState(0);
  const [confirmingId, setConfirmingId] = useState<string | null>(null);
  const [deletingId, setDeletingId] = useState<string | null>(null);
  const [deleteError, setDeleteError] = useState<string | null>(null);
  // The list as shown, for answers that arrive later; and the projects deleted from here, which
  // a list asked for before the deletion finished must not bring back.
  const shownList = useRef<Project[] | null>(null);
  const deleted = useRef(new Set<string>());
  const mounted = useRef(true);

  const show = (next: Project[] | null) => {
    shownList.current = next;
    setProjects(next);
  };

  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  useEffect(() => {
    let current = true;
    if (!signedIn) {
      show(null);
      setFailed(false);
      return;
    }
    setFailed(false);
    service()
      .then((api) => api.listProjects())
      .then(
        (listed) => {
          if (current) show(listed.filter((project) => !deleted.current.has(project.id)));
        },
        () => {
          if (!current) return;
          show(null);
          setFailed(true);
        },
      );
    return () => {
      current = false;
    };
  }, [signedIn, reloads, service]);

  async function deleteProject(project: Project): Promise<void> {
    setDeletingId(project.id);
    setDeleteError(null);
    const isShown = () => mounted.current && (shownList.current ?? []).some((entry) => entry.id === project.id);
    try {
      await (await service()).deleteProject(project.id);
      deleted.current.add(project.id);
      // Gone from the service: its recents and tab bindings go too, whatever the screen shows.
      forgetProject(project.id);
      if (isShown()) {
        show((shownList.current ?? []).filter((entry) => entry.id !== project.id));
        setConfirmingId((id) => (id === project.id ? null : id));
      }
    } catch (failure) {
      if (isShown()) setDeleteError(deletionError(failure));
    } finally {
      if (mounted.current) setDeletingId((id) => (id === project.id ? null : id));
    }
  }

  return {
    projects,
    failed,
    retry: () => setReloads((count) => count + 1),
    confirmingId,
    deletingId,
    deleteError,
    askToDelete: (projectId) => setConfirmingId(projectId),
    cancelDelete: () => {
      setConfirmingId(null);
      setDeleteError(null);
    },
    deleteProject,
  };
}
