// @vitest-environment happy-dom
import { act } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { buttonByText, byLabel, change, key, mount, press, typeInto, unmountAll } from "../testing/dom";

const invoke = vi.fn<(command: string, args?: unknown) => Promise<unknown>>();
vi.mock("../bridge", () => ({ invoke: (command: string, args?: unknown) => invoke(command, args) }));
vi.mock("../cloud", () => ({ platformUrl: "https://cloud.example" }));

const { BrowserPane } = await import("./BrowserPane");
const { openPreview, usePreviewStore } = await import("./previewStore");

const frameOf = (host: HTMLElement) => host.querySelector<HTMLIFrameElement>('iframe[title="Embedded browser"]');
const addressOf = (host: HTMLElement) => byLabel<HTMLInputElement>(host, "Address").value;
const settle = () => act(() => new Promise<void>((resolve) => setTimeout(resolve, 0)));

// The test page loads no frames and says so on every frame; other errors still show.
const reportError = console.error.bind(console);
vi.spyOn(console, "error").mockImplementation((...args: unknown[]) => {
  if (!String(args[0]).includes("Iframe page loading is disabled")) reportError(...args);
});

beforeEach(() => {
  usePreviewStore.setState({ url: null, openTick: 0 });
  invoke.mockReset();
  invoke.mockResolvedValue(null);
});
afterEach(unmountAll);

describe("BrowserPane", () => {
  it("shows an opened address in every mounted view, and a view mounted later starts on it", () => {
    const pane = mount(<BrowserPane />).host;
    const rail = mount(<BrowserPane />).host;
    expect(frameOf(pane)).toBeNull();
    change(() => openPreview("http://127.0.0.1:8000/"));
    for (const view of [pane, rail]) {
      expect(frameOf(view)?.getAttribute("src")).toBe("http://127.0.0.1:8000/");
      expect(addressOf(view)).toBe("http://127.0.0.1:8000/");
      expect(byLabel<HTMLButtonElement>(view, "Back").disabled).toBe(false);
    }
    const late = mount(<BrowserPane />).host;
    expect(frameOf(late)?.getAttribute("src")).toBe("http://127.0.0.1:8000/");
    // The open came before it: nothing was added to its history.
    expect(byLabel<HTMLButtonElement>(late, "Back").disabled).toBe(true);
    change(() => openPreview("localhost:5173"));
    expect(frameOf(late)?.getAttribute("src")).toBe("http://localhost:5173");
    press(byLabel(late, "Back"));
    expect(frameOf(late)).toBeNull();
  });

  it("navigates on Enter, frames the page sandboxed, and recreates the frame on Reload", () => {
    const host = mount(<BrowserPane />).host;
    const field = byLabel<HTMLInputElement>(host, "Address");
    expect(field.placeholder).toBe("Enter a URL or localhost address…");
    expect(field.getAttribute("spellcheck")).toBe("false");
    typeInto(field, "example.org/docs");
    key(field, "Enter");
    const frame = frameOf(host);
    expect(frame?.getAttribute("src")).toBe("https://example.org/docs");
    expect(frame?.getAttribute("sandbox")).toBe("allow-same-origin allow-scripts allow-forms allow-popups");
    press(byLabel(host, "Reload"));
    expect(frameOf(host)).not.toBe(frame);
    expect(frameOf(host)?.getAttribute("src")).toBe("https://example.org/docs");
    typeInto(field, "   ");
    key(field, "Enter");
    expect(frameOf(host)).toBeNull();
    expect(host.textContent).toContain(
      "Enter a URL above — localhost dev servers preview here, next to your terminals.",
    );
    expect(host.textContent).toContain("Sites that refuse framing open in their own window instead.");
  });

  it("opens the cloud service's site in a window from the start page", async () => {
    const host = mount(<BrowserPane />).host;
    press(buttonByText(host, "Open Korvel Cloud in a window"));
    await settle();
    expect(invoke).toHaveBeenCalledTimes(1);
    const [command, args] = invoke.mock.calls[0]!;
    expect(command).toBe("plugin:webview|create_webview_window");
    const { options } = args as { options: Record<string, unknown> };
    expect(options).toMatchObject({
      url: "https://cloud.example",
      title: "https://cloud.example",
      width: 1200,
      height: 800,
    });
    expect(options.label).toMatch(/^browser-0-\d{13}$/);
  });

  it("opens the current address in a window, or in the system browser when no window can be made", async () => {
    invoke.mockImplementation((command) =>
      command === "plugin:webview|create_webview_window" ? Promise.reject("no windows here") : Promise.resolve(null),
    );
    const host = mount(<BrowserPane />).host;
    change(() => openPreview("http://localhost:3000/app"));
    press(buttonByText(host, "Open in window"));
    await settle();
    expect(invoke.mock.calls.map(([command]) => command)).toEqual([
      "plugin:webview|create_webview_window",
      "plugin:opener|open_url",
    ]);
    expect((invoke.mock.calls[0]![1] as { options: { label: string } }).options.label).toMatch(/^browser-1-\d+$/);
    expect(invoke.mock.calls[1]![1]).toEqual({ url: "http://localhost:3000/app" });
  });
});
