import type { RecentWorkspace } from "../records/workspace";

// How many folder entries the recents keep; entries of a cloud project are never pruned.
const MAX_FOLDER_RECENTS = 8;

// Puts the new entry first. A project launch replaces the older entries of that project, a
// folder launch the older plain entries of that folder; then only the newest eight entries
// without a project stay.
export function addRecent(recents: readonly RecentWorkspace[], entry: RecentWorkspace): RecentWorkspace[] {
  const older = recents.filter((recent) =>
    entry.projectId !== undefined
      ? recent.projectId !== entry.projectId
      : recent.projectId !== undefined || recent.folder !== entry.folder,
  );
  let folderEntries = 0;
  return [entry, ...older].filter((recent) => {
    if (recent.projectId !== undefined) return true;
    folderEntries += 1;
    return folderEntries <= MAX_FOLDER_RECENTS;
  });
}
