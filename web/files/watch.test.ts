import { afterEach, describe, expect, it } from "vitest";
import { FS_WATCH_EVENT, watchPaths, type FsWatchEvent } from "./watch";

// A host bridge in memory: the watch command answers `rid` (or refuses), and `emit` sends the
// watch event to every listener, as the host does for all of a page's watches.
function fakeHost(answer: () => Promise<number>) {
  const listeners = new Set<(event: { payload: FsWatchEvent }) => void>();
  const calls: [string, unknown][] = [];
  const g = globalThis as unknown as { window?: unknown };
  g.window = {
    __KORVEL_IPC__: {
      invoke: async (cmd: string, args: unknown) => {
        calls.push([cmd, args]);
        if (cmd === "plugin:fs|watch") return answer();
        return null;
      },
      listen: async (event: string, handler: (event: { payload: FsWatchEvent }) => void) => {
        expect(event).toBe(FS_WATCH_EVENT);
        listeners.add(handler);
        return () => listeners.delete(handler);
      },
    },
  };
  return {
    calls,
    listeners,
    emit: (payload: FsWatchEvent) => [...listeners].forEach((listener) => listener({ payload })),
  };
}

afterEach(() => {
  delete (globalThis as unknown as { window?: unknown }).window;
});

describe("watchPaths", () => {
  it("hands on the events of its own watch only and stops with unwatch", async () => {
    const host = fakeHost(async () => 7);
    const seen: FsWatchEvent[] = [];
    const stop = await watchPaths(["/w/outbox"], (event) => seen.push(event), { delayMs: 400 });
    expect(host.calls[0]).toEqual(["plugin:fs|watch", { paths: ["/w/outbox"], options: { delayMs: 400 } }]);
    host.emit({ rid: 8, kind: "create", paths: ["/other"] });
    host.emit({ rid: 7, kind: "create", paths: ["/w/outbox/reply.md"] });
    expect(seen).toEqual([{ rid: 7, kind: "create", paths: ["/w/outbox/reply.md"] }]);
    stop();
    stop();
    expect(host.listeners.size).toBe(0);
    expect(host.calls.filter(([cmd]) => cmd === "plugin:fs|unwatch")).toEqual([["plugin:fs|unwatch", { rid: 7 }]]);
  });

  it("keeps an event that arrives before the watch's id is known", async () => {
    let answer: (rid: number) => void = () => {};
    const host = fakeHost(() => new Promise((resolve) => (answer = resolve)));
    const seen: FsWatchEvent[] = [];
    const starting = watchPaths(["/w"], (event) => seen.push(event), { recursive: true });
    await Promise.resolve();
    await Promise.resolve();
    host.emit({ rid: 3, kind: "modify", paths: ["/w/a"] });
    host.emit({ rid: 4, kind: "modify", paths: ["/x"] });
    answer(3);
    await starting;
    expect(seen).toEqual([{ rid: 3, kind: "modify", paths: ["/w/a"] }]);
  });

  it("rejects, listening to nothing, when the host refuses the watch", async () => {
    const host = fakeHost(() => Promise.reject("There is nothing to watch: the list of paths is empty."));
    await expect(watchPaths([], () => {})).rejects.toBe("There is nothing to watch: the list of paths is empty.");
    expect(host.listeners.size).toBe(0);
  });
});
