import { describe, expect, it, vi } from "vitest";

describe("identifiers", () => {
  it("kind, base-36 time and a per-kind counter from 1", async () => {
    vi.resetModules();
    const ids = await import("./ids");
    const before = Date.now();
    const pane = ids.newPaneId();
    const match = /^pane-([0-9a-z]+)-1$/.exec(pane);
    expect(match).not.toBeNull();
    expect(parseInt(match![1]!, 36)).toBeGreaterThanOrEqual(before);
    expect(ids.newTabId()).toMatch(/^tab-[0-9a-z]+-1$/);
    expect(ids.newPaneId()).toMatch(/^pane-[0-9a-z]+-2$/);
    expect(ids.newPresetId()).toMatch(/^preset-[0-9a-z]+-1$/);
  });

  it("two made in the same millisecond differ only in the counter", async () => {
    const { createIdMaker } = await import("./ids");
    const make = createIdMaker("pane", undefined, () => 1_700_000_000_000);
    expect([make(), make()]).toEqual(["pane-loyw3v28-1", "pane-loyw3v28-2"]);
  });

  it("kinds that share a counter count together", async () => {
    const { createIdCounter, createIdMaker } = await import("./ids");
    const shared = createIdCounter();
    const swarm = createIdMaker("swarm", shared, () => 36);
    const item = createIdMaker("item", shared, () => 36);
    expect([swarm(), item(), swarm()]).toEqual(["swarm-10-1", "item-10-2", "swarm-10-3"]);
  });

  it("counters start again at every start", async () => {
    vi.resetModules();
    const first = await import("./ids");
    first.newTabId();
    first.newTabId();
    vi.resetModules();
    const second = await import("./ids");
    expect(second.newTabId()).toMatch(/-1$/);
  });
});
