// @vitest-environment happy-dom
import { act } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { byLabel, change, mount, press, unmountAll } from "../testing/dom";

const askConfirm = vi.hoisted(() => vi.fn());
vi.mock("../bridge/askConfirm", () => ({ askConfirm }));
// The watch: each call is noted, and a stop function counts how many ended.
const watches = vi.hoisted(() => ({ started: [] as string[][], stopped: 0 }));
vi.mock("../files/watch", () => ({
  watchPaths: (paths: string[]) => {
    watches.started.push(paths);
    return Promise.resolve(() => (watches.stopped += 1));
  },
}));
vi.mock("../monaco/LazyCodeEditor", () => ({
  LazyCodeEditor: ({ path, value }: { path: string; value: string }) => <pre data-shown={path}>{value}</pre>,
}));

const { useEditorStore } = await import("../editor/editorStore");
const { EditorTabs, EMPTY_EDITOR_TEXT } = await import("./EditorTabs");

const tab = (path: string, content: string, savedContent = content, extra = {}) => ({
  path,
  name: path.split("/").pop()!,
  language: "plaintext",
  content,
  savedContent,
  readError: false,
  ...extra,
});

beforeEach(() => {
  watches.started = [];
  watches.stopped = 0;
  useEditorStore.setState({ tabs: [], activePath: null, openTick: 0, workingFolder: null });
});
afterEach(() => {
  unmountAll();
  askConfirm.mockReset();
});

describe("EditorTabs", () => {
  it("says so when nothing is open", () => {
    const { host } = mount(<EditorTabs />);
    expect(host.textContent).toContain("No files open");
    expect(host.textContent).toContain(EMPTY_EDITOR_TEXT);
    expect(watches.started).toEqual([]);
  });

  it("marks a dirty tab, asks before closing it, and keeps it on No", async () => {
    useEditorStore.setState({ tabs: [tab("/w/a.ts", "new", "old"), tab("/w/b.ts", "b")], activePath: "/w/a.ts" });
    const { host } = mount(<EditorTabs />);
    const entry = (path: string) => host.querySelector(`[data-editor-tab="${path}"]`)!;
    expect(entry("/w/a.ts").querySelector("[data-dirty]")).not.toBeNull();
    expect(entry("/w/b.ts").querySelector("[data-dirty]")).toBeNull();

    askConfirm.mockResolvedValue(false);
    await act(async () => press(byLabel(entry("/w/a.ts"), "Close tab")));
    expect(askConfirm).toHaveBeenCalledWith("a.ts has unsaved changes. Close without saving?");
    expect(useEditorStore.getState().tabs).toHaveLength(2);

    askConfirm.mockResolvedValue(true);
    await act(async () => press(byLabel(entry("/w/a.ts"), "Close tab")));
    expect(useEditorStore.getState().tabs.map((t) => t.path)).toEqual(["/w/b.ts"]);

    askConfirm.mockClear();
    await act(async () => press(byLabel(entry("/w/b.ts"), "Close tab")));
    expect(askConfirm).not.toHaveBeenCalled(); // a clean tab closes at once
    expect(useEditorStore.getState().tabs).toEqual([]);
  });

  it("shows the active file with its failed save, and watches only the active file", async () => {
    useEditorStore.setState({
      tabs: [tab("/w/a.ts", "a text", "a text", { saveError: "disk full" }), tab("/w/b.ts", "b text")],
      activePath: "/w/a.ts",
    });
    const { host } = mount(<EditorTabs />);
    await act(async () => {});
    expect(host.querySelector("[data-shown]")?.textContent).toBe("a text");
    expect(host.querySelector("[role=alert]")?.textContent).toBe("Could not save a.ts: disk full");
    expect(watches.started).toEqual([["/w/a.ts"]]);

    change(() => useEditorStore.getState().setActive("/w/b.ts"));
    await act(async () => {});
    expect(host.querySelector("[data-shown]")?.getAttribute("data-shown")).toBe("/w/b.ts");
    expect(host.querySelector("[role=alert]")).toBeNull();
    expect(watches.started).toEqual([["/w/a.ts"], ["/w/b.ts"]]);
    expect(watches.stopped).toBe(1);
  });
});
