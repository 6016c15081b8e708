// @vitest-environment happy-dom
import { act } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { useEditorStore } from "../editor/editorStore";
import { useWorkspaceStore } from "../workspace/store";
import { UpdateBanner } from "./UpdateBanner";
import { UpdatesSection } from "./UpdatesSection";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

type Answer = () => Promise<unknown>;
const UPDATE = { version: "0.3.4", currentVersion: "0.3.3", date: "", body: "" };

// The host's plugins as far as these views call them; each command answers what the test says.
function fakeHost(answers: Record<string, Answer>) {
  const calls: string[] = [];
  window.__KORVEL_IPC__ = {
    invoke: (cmd: string) => {
      calls.push(cmd);
      const answer = answers[cmd];
      return answer ? answer() : Promise.reject(`Command ${cmd} not found`);
    },
    listen: async () => () => {},
  };
  return calls;
}

const settle = () => act(async () => {});

describe("updates", () => {
  let host: HTMLElement;
  let root: Root;
  let confirmSpy: ReturnType<typeof vi.fn>;
  beforeEach(() => {
    host = document.createElement("div");
    document.body.appendChild(host);
    root = createRoot(host);
    confirmSpy = vi.fn(() => true);
    window.confirm = confirmSpy;
    useWorkspaceStore.getState().setAutoUpdate(true);
    useEditorStore.setState({ tabs: [] });
  });
  afterEach(() => {
    act(() => root.unmount());
    host.remove();
    delete window.__KORVEL_IPC__;
  });

  const button = (text: string) =>
    [...host.querySelectorAll<HTMLButtonElement>("button")].find(
      (b) => b.textContent === text || b.getAttribute("aria-label") === text,
    );
  const click = async (text: string) => {
    const target = button(text);
    expect(target, text).toBeDefined();
    await act(async () => target?.click());
  };

  it("banner: checks only with automatic updates on, and at once when they are switched on", async () => {
    useWorkspaceStore.getState().setAutoUpdate(false);
    const calls = fakeHost({ "plugin:updater|check": async () => UPDATE });
    act(() => root.render(<UpdateBanner />));
    await settle();
    expect(calls).toEqual([]);
    expect(host.innerHTML).toBe("");

    await act(async () => useWorkspaceStore.getState().setAutoUpdate(true));
    await settle();
    expect(calls).toEqual(["plugin:updater|check"]);
    expect(host.textContent).toContain("Korvel 0.3.4 is available.");
    await click("Dismiss");
    expect(host.innerHTML).toBe("");
  });

  it("banner: installs, then restarts only on the second click; a failure offers the install again", async () => {
    let install: Answer = () => Promise.reject("the update was refused");
    const calls = fakeHost({
      "plugin:updater|check": async () => UPDATE,
      "plugin:updater|download_and_install": () => install(),
      "plugin:process|restart": async () => null,
    });
    act(() => root.render(<UpdateBanner />));
    await settle();
    await click("Update and restart");
    expect(host.textContent).toContain("Update failed.");

    let finish: (value: unknown) => void = () => {};
    install = () => new Promise((resolve) => (finish = resolve));
    await click("Update and restart");
    expect(button("Downloading…")?.disabled).toBe(true);
    await act(async () => finish(null));
    expect(calls).not.toContain("plugin:process|restart");

    // A tab edited after the install is asked about before the restart; No restarts nothing.
    useEditorStore.setState({ tabs: [{ path: "/p/late.ts", content: "edited", savedContent: "saved" }] } as never);
    confirmSpy.mockReturnValue(false);
    await click("Restart to update");
    expect(confirmSpy).toHaveBeenLastCalledWith(
      "Unsaved changes in late.ts. The app closes to install the update. Continue without saving?",
    );
    expect(calls).not.toContain("plugin:process|restart");
    confirmSpy.mockReturnValue(true);
    await click("Restart to update");
    expect(calls.at(-1)).toBe("plugin:process|restart");
  });

  it("asks about unsaved tabs before installing; no downloads nothing", async () => {
    const tab = (path: string, content: string) => ({ path, content, savedContent: "saved" });
    useEditorStore.setState({
      tabs: [tab("/p/src/main.ts", "edited"), tab("/p/clean.ts", "saved"), tab("C:\\p\\README.md", "edited")],
    } as never);
    confirmSpy.mockReturnValue(false);
    const calls = fakeHost({ "plugin:updater|check": async () => UPDATE });
    act(() => root.render(<UpdateBanner />));
    await settle();
    await click("Update and restart");
    expect(confirmSpy).toHaveBeenCalledWith(
      "Unsaved changes in main.ts, README.md. The app closes to install the update. Continue without saving?",
    );
    expect(calls).toEqual(["plugin:updater|check"]);
    expect(button("Update and restart")).toBeDefined();
  });

  it("section: version, a check with and without an update, a failed check and a failed install", async () => {
    let check: Answer = async () => UPDATE;
    const calls = fakeHost({
      "plugin:app|version": async () => "0.3.3",
      "plugin:updater|check": () => check(),
      "plugin:updater|download_and_install": () => Promise.reject("signature does not match"),
    });
    act(() => root.render(<UpdatesSection />));
    await settle();
    expect(host.querySelector('[data-testid="current-version"]')?.textContent).toBe("0.3.3");

    await click("Check now");
    expect(host.textContent).toContain("Update available: 0.3.4");
    await click("Install and restart");
    expect(host.textContent).toContain("Update failed. Try again, or download the installer from https://");
    expect(button("Install and restart")?.disabled).toBe(false);
    expect(calls).not.toContain("plugin:process|restart");

    check = async () => null;
    await click("Check now");
    expect(host.textContent).toContain("You're on the latest version.");
    expect(button("Install and restart")).toBeUndefined();

    check = () => Promise.reject("this build has no update configuration");
    await click("Check now");
    expect(host.textContent).toContain("Updater unavailable in this build (release-signed builds only).");
  });

  it("section: shows a dash while the version is unknown", async () => {
    fakeHost({});
    act(() => root.render(<UpdatesSection />));
    await settle();
    expect(host.querySelector('[data-testid="current-version"]')?.textContent).toBe("—");
  });
});
