import { describe, expect, it } from "vitest";
import type { RecentWorkspace } from "../records/workspace";
import { DELETE_FAILED, deletionError, folderLabel, localWorkspaces, projectLaunch, recentLaunch } from "./homeLogic";

const recent = (fields: Partial<RecentWorkspace>): RecentWorkspace => ({
  folder: "/w/a",
  layoutId: "quad",
  mode: "space",
  agentCount: 2,
  agents: [{ name: "A", cliCommand: "claude" }],
  openedAt: 1,
  ...fields,
});

describe("folderLabel", () => {
  it.each([
    ["/home/u/app", "app"],
    ["/home/u/app///", "app"],
    ["C:\\code\\site\\", "site"],
    ["/", "/"],
    ["app", "app"],
  ])("%j reads %j", (folder, label) => {
    expect(folderLabel(folder)).toBe(label);
  });
});

describe("the home screen's rows", () => {
  it("lists as local workspaces the recents with a folder and no project, in stored order", () => {
    const recents = [
      recent({ folder: "/w/b" }),
      recent({ folder: "/w/p", projectId: "p1" }),
      recent({ folder: "", projectId: "p2" }),
      recent({ folder: "" }),
      recent({ folder: "/w/a" }),
    ];
    expect(localWorkspaces(recents).map((entry) => entry.folder)).toEqual(["/w/b", "/w/a"]);
  });

  it("reopens a local workspace with plain shells", () => {
    expect(recentLaunch(recent({ mode: "swarm" }))).toEqual({ folder: "/w/a", layoutId: "quad", mode: "swarm" });
  });

  it.each([
    ["no recent of it", [recent({})], { layoutId: "single", mode: "space" }],
    [
      "its recent",
      [recent({ folder: "/w/x" }), recent({ folder: "/w/p", layoutId: "six", mode: "swarm", projectId: "p1" })],
      { folder: "/w/p", layoutId: "six", mode: "swarm" },
    ],
    [
      "its recent without a folder",
      [recent({ folder: "", layoutId: "split", projectId: "p1" })],
      { layoutId: "split", mode: "space" },
    ],
  ])("opens a project with %s", (_what, recents, launch) => {
    expect(projectLaunch({ id: "p1", name: "Alpha" }, recents)).toEqual({
      ...launch,
      projectId: "p1",
      projectName: "Alpha",
    });
  });

  it.each([
    [new Error("Project is locked"), "Project is locked"],
    ["host says no", "host says no"],
    [new Error(""), DELETE_FAILED],
    [undefined, DELETE_FAILED],
  ])("words a failed deletion %j as %j", (failure, message) => {
    expect(deletionError(failure)).toBe(message);
  });
});
