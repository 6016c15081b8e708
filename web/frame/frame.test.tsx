import { describe, expect, it } from "vitest";
import type { Tab } from "../records/workspace";
import type { CommandBlock } from "../records/commandBlock";
import { localDataKeys } from "../boundary/ErrorBoundary";
import { pendingPanelEffect } from "./WorkspaceFrame";
import { pruneToTabs } from "./WorkspaceTabsHost";

const tab = (id: string, paneIds: string[]): Tab => ({
  id,
  title: id,
  color: "orange",
  mode: "space",
  layoutId: "quad",
  panes: paneIds.map((paneId) => ({ id: paneId })),
  activePaneId: paneIds[0] ?? null,
});

describe("pending panel", () => {
  it.each([
    ["terminals", { view: null }],
    ["swarm", { view: "fleet", fleetTab: "swarm" }],
    ["orlund", { view: null, rail: "orlund" }],
    ["kanban", null],
    [null, null],
  ] as const)("%s", (panel, effect) => {
    expect(pendingPanelEffect(panel)).toEqual(effect);
  });
});

describe("pruneToTabs", () => {
  it("drops the blocks and visits of tabs and panes that are gone", () => {
    const blocks: CommandBlock[] = [];
    const book = new Map([
      [
        "t1",
        new Map([
          ["a", blocks],
          ["gone", blocks],
        ]),
      ],
      ["t2", new Map([["c", blocks]])],
    ]);
    const pruned = pruneToTabs(book, ["t1", "t2", "t3"], [tab("t1", ["a", "b"]), tab("t3", [])]);
    expect([...pruned.book.keys()]).toEqual(["t1"]);
    expect([...(pruned.book.get("t1")?.keys() ?? [])]).toEqual(["a"]);
    expect(pruned.visited).toEqual(["t1", "t3"]);
  });
});

describe("resetting local data", () => {
  it("takes every key of the application and nothing else", () => {
    const keys = ["korvel.settings", "korvel.zoom", "korvelvoice.state", "other", "korvel.railWidth"];
    const storage = { length: keys.length, key: (i: number) => keys[i] ?? null };
    expect(localDataKeys(storage)).toEqual(["korvel.settings", "korvel.zoom", "korvel.railWidth"]);
  });
});
