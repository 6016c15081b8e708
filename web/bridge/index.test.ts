import { afterEach, describe, expect, it } from "vitest";
import { HOST_UNAVAILABLE, errorMessage, invoke, isHostAvailable, listen, onCloseRequested } from "./index";

const g = globalThis as unknown as { window?: Record<string, unknown> };

afterEach(() => {
  delete g.window;
});

describe("bridge", () => {
  it("rejects with a sentence when the page runs outside the host", async () => {
    expect(isHostAvailable()).toBe(false);
    await expect(invoke("plugin:app|version")).rejects.toBe(HOST_UNAVAILABLE);
    await expect(listen("korvel://open-folder", () => {})).rejects.toBe(HOST_UNAVAILABLE);
  });

  it("passes an empty object when a command takes no arguments", async () => {
    const calls: unknown[] = [];
    g.window = {
      __KORVEL_IPC__: {
        invoke: (cmd: string, args: unknown) => {
          calls.push([cmd, args]);
          return Promise.resolve("0.3.3");
        },
        listen: () => Promise.resolve(() => {}),
      },
    };
    await expect(invoke<string>("plugin:app|version")).resolves.toBe("0.3.3");
    expect(calls).toEqual([["plugin:app|version", {}]]);
  });

  it.each([
    ["Command nope not found", "Command nope not found"],
    [new Error("boom"), "boom"],
    [42, "42"],
  ])("makes %j readable", (thrown, text) => {
    expect(errorMessage(thrown)).toBe(text);
  });
});

describe("onCloseRequested", () => {
  async function closeWith(handler: Parameters<typeof onCloseRequested>[0]) {
    const calls: string[] = [];
    let fire: () => Promise<void> = async () => {};
    g.window = {
      __KORVEL_IPC__: {
        invoke: (cmd: string) => {
          calls.push(cmd);
          return Promise.resolve(null);
        },
        listen: (_event: string, cb: (e: unknown) => Promise<void>) => {
          fire = () => cb({ event: _event, id: 1, payload: { label: "main" } });
          return Promise.resolve(() => {});
        },
      },
    };
    await onCloseRequested(handler);
    await fire();
    return calls;
  }

  it.each([
    ["closes when the handler lets it", () => {}, ["plugin:window|destroy"]],
    ["stays open when the handler prevents it", (e: { preventDefault(): void }) => e.preventDefault(), []],
    [
      "closes when the handler throws",
      () => {
        throw new Error("broken");
      },
      ["plugin:window|destroy"],
    ],
    [
      "waits for an asynchronous answer",
      async (e: { preventDefault(): void }) => {
        await Promise.resolve();
        e.preventDefault();
      },
      [],
    ],
  ])("%s", async (_name, handler, expected) => {
    expect(await closeWith(handler)).toEqual(expected);
  });
});
