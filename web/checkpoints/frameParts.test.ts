import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { createWorktree } from "../git/worktrees";
import { frameParts } from "../seams";
import { GIT_HEAVY, installNodeHost, makeRepo, type NodeHost } from "../testing/nodeHost";
import "./frameParts";
import { useCheckpointsStore } from "./store";

let host: NodeHost;
beforeEach(() => {
  host = installNodeHost();
}, GIT_HEAVY.timeout);
afterEach(() => host.uninstall());

describe("the checkpoints' frame part", GIT_HEAVY, () => {
  it("takes the pane chrome's blocks into the page's checkpoints store", async () => {
    const repo = await makeRepo(host.tempDir("app"));
    const worktree = (await createWorktree(repo, "korvel/work")).path;
    frameParts().maybeSnapshot("pane-1", worktree, [
      {
        id: "b1",
        command: "echo hi",
        output: "hi\n",
        rawOutput: "hi\r\n",
        state: "done",
        exitCode: 0,
        startedAt: 0,
        endedAt: 1,
        telemetry: null,
      },
    ]);
    await useCheckpointsStore.getState().byPane.get("pane-1")?.tail;
    expect(
      useCheckpointsStore
        .getState()
        .checkpointsFor("pane-1")
        .map((c) => c.label),
    ).toEqual(["echo hi"]);
    expect(useCheckpointsStore.getState().paneForWorktree(worktree)).toBe("pane-1");
  });
});
