// What the home screen shows of the recents and what its rows launch.
import type { Project } from "../cloud/cloudClient";
import type { RecentWorkspace } from "../records/workspace";
import type { WorkspaceLaunch } from "../workspace/launching";
import { KORVEL_VOICE_DOWNLOAD_PAGE } from "../agents/agentClis";
import { errorMessage } from "../bridge/errorMessage";

export const VOICE_APP_ADDRESS = "korvelvoice://open";
/** How long the hint after a voice launch that may have opened nothing stays. */
export const VOICE_HINT_MS = 6_000;
export const VOICE_HINT = `Nothing opened? Install KorvelVoice from ${KORVEL_VOICE_DOWNLOAD_PAGE}.`;
export const VOICE_MISSING = `KorvelVoice isn't installed — get it at ${KORVEL_VOICE_DOWNLOAD_PAGE}.`;
export const DELETE_FAILED = "Could not delete that project.";

/** The recents the home screen lists as local workspaces: a folder and no cloud project. */
export function localWorkspaces(recents: readonly RecentWorkspace[]): RecentWorkspace[] {
  return recents.filter((recent) => recent.projectId === undefined && recent.folder !== "");
}

/** A folder's last path segment, trailing separators left out; the whole text when none is left. */
export function folderLabel(folder: string): string {
  const segment =
    folder
      .replace(/[/\\]+$/, "")
      .split(/[/\\]/)
      .pop() ?? "";
  return segment === "" ? folder : segment;
}

/** A local workspace reopens its folder in its layout, with plain shells. */
export function recentLaunch(recent: RecentWorkspace): WorkspaceLaunch {
  return { folder: recent.folder, layoutId: recent.layoutId, mode: recent.mode };
}

/** A project opens as it was last opened, or in one pane without a folder. */
export function projectLaunch(project: Project, recents: readonly RecentWorkspace[]): WorkspaceLaunch {
  const recent = recents.find((candidate) => candidate.projectId === project.id);
  return {
    ...(recent?.folder ? { folder: recent.folder } : {}),
    layoutId: recent?.layoutId ?? "single",
    mode: recent?.mode ?? "space",
    projectId: project.id,
    projectName: project.name,
  };
}

export const ORLUND_LAUNCH: WorkspaceLaunch = { layoutId: "single", mode: "space", panel: "orlund" };

/** The message of a failed deletion: the failure's own, else the general one. */
export function deletionError(failure: unknown): string {
  const message = failure === undefined || failure === null ? "" : errorMessage(failure);
  return message.trim() === "" ? DELETE_FAILED : message;
}
