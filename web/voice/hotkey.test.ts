// @vitest-environment happy-dom
// The registration over a stand-in host bridge that keeps the grabs and the listeners as the
// global-shortcut plugin and the event hub do.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { HostEvent } from "../bridge";
import { registerVoiceHotkey } from "./hotkey";

const SHORTCUT = "CommandOrControl+Shift+Space";
let grabbed: Set<string>;
let listeners: Set<(event: HostEvent<unknown>) => void>;
let refuse: string | null;

function press(state: "Pressed" | "Released", shortcut = SHORTCUT) {
  for (const listener of [...listeners])
    listener({ event: "korvel://global-shortcut", id: 1, payload: { shortcut, state } });
}

beforeEach(() => {
  grabbed = new Set();
  listeners = new Set();
  refuse = null;
  window.__KORVEL_IPC__ = {
    invoke: (cmd, args) => {
      const shortcut = (args as { shortcut: string }).shortcut;
      if (cmd === "plugin:global-shortcut|is_registered") return Promise.resolve(grabbed.has(shortcut));
      if (cmd === "plugin:global-shortcut|unregister") return Promise.resolve(grabbed.delete(shortcut) && null);
      if (cmd === "plugin:global-shortcut|register") {
        if (refuse) return Promise.reject(refuse);
        if (grabbed.has(shortcut)) return Promise.reject(`The shortcut "${shortcut}" is already registered`);
        grabbed.add(shortcut);
        return Promise.resolve(null);
      }
      return Promise.reject(`Command ${cmd} not found`);
    },
    listen: (_event, handler) => {
      listeners.add(handler);
      return Promise.resolve(() => listeners.delete(handler));
    },
  };
});
afterEach(() => {
  delete window.__KORVEL_IPC__;
  vi.restoreAllMocks();
});

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

describe("registerVoiceHotkey", () => {
  it.each([
    ["ptt", ["pressed", "released"]],
    ["toggle", ["pressed"]],
  ])("in mode %s hands on %j for the accelerator of RightControl", async (mode, expected) => {
    const seen: string[] = [];
    const remove = await registerVoiceHotkey("RightControl", {
      mode,
      onPressed: () => seen.push("pressed"),
      onReleased: () => seen.push("released"),
    });
    expect([...grabbed]).toEqual([SHORTCUT]);
    press("Pressed", "Alt+K");
    press("Pressed");
    press("Released");
    expect(seen).toEqual(expected);
    remove();
    await settle();
    expect(grabbed.size).toBe(0);
    press("Pressed");
    expect(seen).toEqual(expected);
  });

  it("keeps the newer registration when an older one is removed after it", async () => {
    const seen: string[] = [];
    const older = registerVoiceHotkey("RightControl", {
      mode: "ptt",
      onPressed: () => seen.push("older"),
      onReleased() {},
    });
    const newer = registerVoiceHotkey("RightControl", {
      mode: "ptt",
      onPressed: () => seen.push("newer"),
      onReleased() {},
    });
    (await older)();
    await newer;
    await settle();
    expect([...grabbed]).toEqual([SHORTCUT]);
    press("Pressed");
    expect(seen).toEqual(["newer"]);
  });

  it("answers a function that does nothing when the shortcut is taken", async () => {
    vi.spyOn(console, "warn").mockImplementation(() => {});
    refuse = 'The shortcut "CommandOrControl+Shift+Space" is already taken by another application';
    const seen: string[] = [];
    const remove = await registerVoiceHotkey("RightControl", {
      mode: "ptt",
      onPressed: () => seen.push("p"),
      onReleased() {},
    });
    expect(listeners.size).toBe(0);
    expect(() => remove()).not.toThrow();
  });
});
