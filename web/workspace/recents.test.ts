import { describe, expect, it } from "vitest";
import { testStore } from "./testStore";

function launchAll(launches: { folder?: string; projectId?: string }[]) {
  const { store } = testStore();
  for (const launch of launches) store.getState().launchWorkspace({ layoutId: "single", mode: "space", ...launch });
  return store.getState().recents.map((recent) => recent.projectId ?? recent.folder);
}

describe("recents", () => {
  const folders = (count: number) => Array.from({ length: count }, (_, i) => ({ folder: `/f${i + 1}` }));

  it.each([
    ["nine folders keep the eight newest", folders(9), ["/f9", "/f8", "/f7", "/f6", "/f5", "/f4", "/f3", "/f2"]],
    ["a relaunched folder moves to the front", [...folders(3), { folder: "/f1" }], ["/f1", "/f3", "/f2"]],
    [
      "project entries are never pruned",
      [{ projectId: "p1", folder: "/f1" }, { projectId: "p2" }, ...folders(9)],
      ["/f9", "/f8", "/f7", "/f6", "/f5", "/f4", "/f3", "/f2", "p2", "p1"],
    ],
    [
      "a project relaunch replaces its entry only",
      [{ projectId: "p1", folder: "/x" }, { folder: "/x" }, { projectId: "p1", folder: "/y" }],
      ["p1", "/x"],
    ],
    ["a launch without folder or project is not recorded", [{ folder: "/a" }, {}, { folder: "" }], ["/a"]],
  ])("%s", (_, launches, expected) => {
    expect(launchAll(launches)).toEqual(expected);
  });
});
