// @vitest-environment happy-dom
import { act, type ReactElement } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { byLabel, buttonByText, key, mount, press, typeInto, unmountAll } from "../testing/dom";
import type { FileChange, WorktreeInfo } from "../git/index";

vi.mock("../monaco/LazyDiffView", () => ({ LazyDiffView: () => <div data-stub-diff /> }));

const { createPanelStore } = await import("./panelStore");
const { PanelStoreContext } = await import("./panelContext");
const { WorktreeCard } = await import("./WorktreeCard");
const { ReviewView } = await import("./ReviewView");

const agentTree: WorktreeInfo = {
  path: "/r/app-worktrees/korvel-x",
  branch: "korvel/x",
  head: "abc1234",
  dirty: false,
};
const change = (fields: Partial<FileChange>): FileChange => ({
  path: "src/a.ts",
  status: "modified",
  base: "",
  current: "",
  uncommitted: false,
  ...fields,
});

function panel(element: ReactElement) {
  const sent: string[] = [];
  const store = createPanelStore({
    git: () => Promise.reject(new Error("no git here")),
    tabs: () => [
      {
        id: "t",
        title: "t",
        color: "orange",
        mode: "space",
        layoutId: "single",
        panes: [{ id: "p1", cwd: agentTree.path }],
        activePaneId: "p1",
      },
    ],
    checkpoints: () => ({ paneForWorktree: () => null, restore: () => Promise.resolve(""), clearPane: () => {} }),
    sendPaneInput: (_pane, text) => (sent.push(text), true),
    openUrl: () => Promise.resolve(),
  });
  store.setState({ repo: "/r/app" });
  const mounted = mount(<PanelStoreContext.Provider value={store}>{element}</PanelStoreContext.Provider>);
  return { store, host: mounted.host, sent };
}

afterEach(() => unmountAll());

describe("a worktree's card", () => {
  it.each<[string, WorktreeInfo, string | null, boolean]>([
    ["the main checkout", { path: "/r/app", branch: "main", head: "1", isMain: true, dirty: false }, "main", false],
    ["a clean agent worktree", agentTree, "clean", true],
    ["one with changes", { ...agentTree, dirty: true }, "uncommitted", true],
    ["one whose status could not be read", { ...agentTree, dirty: null }, null, true],
  ])("%s", (_, worktree, badge, buttons) => {
    const { host } = panel(<WorktreeCard worktree={worktree} />);
    expect(host.querySelector("[data-badge]")?.textContent ?? null).toBe(badge);
    expect(host.querySelectorAll("button[aria-label='Remove worktree']").length).toBe(buttons ? 1 : 0);
    expect(host.querySelectorAll("button[aria-label='Review changes']").length).toBe(buttons ? 1 : 0);
  });

  it("cannot review a detached worktree, and says what the armed Remove will do", () => {
    const detached = { ...agentTree, branch: null };
    const { host, store } = panel(<WorktreeCard worktree={detached} />);
    expect(host.textContent).toContain("(detached)");
    const review = byLabel<HTMLButtonElement>(host, "Review changes");
    expect([review.disabled, review.title]).toEqual([true, "Detached HEAD: no branch to review or merge"]);
    // Armed, the button shows what the next click does, not only in its tooltip.
    const remove = () => {
      const button = byLabel<HTMLButtonElement>(host, "Remove worktree");
      return [button.title, button.textContent];
    };
    expect(remove()).toEqual(["Remove worktree", ""]);
    press(byLabel(host, "Remove worktree"));
    expect(remove()).toEqual(Array(2).fill("Click again to remove worktree + branch"));
    act(() => store.setState({ discardArmed: detached.path }));
    expect(remove()).toEqual(Array(2).fill("Click to DISCARD uncommitted changes and force-remove"));
    store.getState().dispose();
  });
});

describe("the review", () => {
  const review = (files: FileChange[], busy = false) => {
    const rendered = panel(<ReviewView />);
    act(() => rendered.store.setState({ review: agentTree, files, selected: files[0]?.path ?? null, busy }));
    return rendered;
  };

  it.each<[string, FileChange[], boolean, string, string, boolean]>([
    ["no files", [], false, "Merge", "Push & PR", true],
    ["committed files", [change({})], false, "Merge", "Push & PR", false],
    ["an uncommitted file", [change({ uncommitted: true })], false, "Commit & Merge", "Push & PR", false],
    ["busy", [change({ uncommitted: true })], true, "Merging…", "Pushing…", true],
  ])("with %s", (_, files, busy, mergeText, pushText, disabled) => {
    const { host } = review(files, busy);
    const merge = [...host.querySelectorAll("button")].find((b) => b.textContent?.includes(mergeText))!;
    const push = byLabel<HTMLButtonElement>(host, "Push and open pull request");
    expect(merge.textContent?.trim()).toBe(mergeText);
    expect(push.textContent?.trim()).toBe(pushText);
    expect([merge.disabled, push.disabled]).toEqual([disabled, disabled]);
    expect(host.textContent?.includes("Merging will commit them into the branch first")).toBe(
      files.some((f) => f.uncommitted),
    );
    expect(host.textContent?.includes("No changes vs base.")).toBe(files.length === 0 && !busy);
  });

  it.each<[string, FileChange, boolean]>([
    ["a binary file says it changed instead of showing its bytes", change({ path: "logo.png", binary: true }), true],
    ["a text file shows its diff", change({ current: "two\n" }), false],
  ])("%s", (_, file, binary) => {
    const { host, store } = review([file]);
    expect(host.textContent?.includes("Binary file changed")).toBe(binary);
    expect(host.querySelectorAll("[data-stub-diff]").length).toBe(binary ? 0 : 1);
    expect(host.querySelector(`[data-file-path="${file.path}"]`)?.textContent?.includes("bin")).toBe(binary);
    store.getState().dispose();
  });

  it("arms a discard with its own words for an added file", () => {
    const { host, store } = review([change({ path: "lib/new.ts", status: "added", uncommitted: true })]);
    const discard = byLabel<HTMLButtonElement>(host, "Discard changes to new.ts");
    expect(discard.title).toBe("Delete this file: it did not exist on the base branch");
    press(discard);
    expect(byLabel(host, "Confirm discard of new.ts").textContent).toBe("Click again to delete");
    store.getState().dispose();
  });

  it("sends the comment on Enter, not on Shift+Enter, quoting the cursor line in the placeholder", () => {
    const { host, store, sent } = review([change({ current: "one\ntwo\n" })]);
    act(() => store.getState().setCursorLine(2));
    const box = host.querySelector("textarea")!;
    expect(box.placeholder).toBe("Comment on a.ts:2, sent to the agent running in this worktree…");
    expect(byLabel<HTMLButtonElement>(host, "Send comment to agent").disabled).toBe(true);
    typeInto(box, "tidy");
    key(box, "Enter", { shiftKey: true });
    expect(sent).toEqual([]);
    key(box, "Enter");
    expect(sent).toEqual(["Review feedback on src/a.ts:2 (`two`): tidy. Please address this."]);
    expect(host.textContent).toContain("Staged in the agent's terminal: press Enter there to send.");
    expect(buttonByText(host, "Back")).toBeTruthy();
    store.getState().dispose();
  });
});
