// @vitest-environment happy-dom
import { readdirSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { act } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { AGENT_CLIS } from "../agents/agentClis";
import type { CommandBlock } from "../records/commandBlock";
import type { Pane } from "../records/workspace";
import type { PaneMenuActions } from "../seams";
import { byLabel, buttonByText, key, mount, typeInto, unmountAll } from "../testing/dom";
import { installNodeHost } from "../testing/nodeHost";
import { useWorkspaceStore } from "../workspace/store";
import { HandoffDialog } from "./HandoffDialog";

afterEach(unmountAll);

const dialog = () => byLabel(document.body, "Hand off this terminal");
const toolButtons = () =>
  [...dialog().querySelectorAll<HTMLButtonElement>("button[title^='Run ']")].map((button) => ({
    text: button.textContent,
    title: button.title,
  }));

async function settle(done: () => boolean) {
  await act(async () => {
    for (let i = 0; i < 50 && !done(); i++) await new Promise((resolve) => setTimeout(resolve, 10));
  });
}

async function open(pane: Pane, fields: Partial<PaneMenuActions> = {}) {
  let closed = 0;
  mount(
    <HandoffDialog
      tabId="t1"
      pane={pane}
      blocks={fields.blocks ?? ([] as CommandBlock[])}
      working={fields.working ?? false}
      anchor={{ left: 0, bottom: 0 }}
      onClose={() => closed++}
    />,
  );
  // The brief is built once the repository snapshot answers.
  await settle(() => !byLabel(dialog(), "Brief").textContent?.startsWith("Reading"));
  return { closed: () => closed };
}

describe("HandoffDialog", () => {
  it("shows a pane without a folder, with every tool run in this folder", async () => {
    const { closed } = await open({ id: "p1" });
    expect(dialog().textContent).toContain("Hand off this terminal");
    expect(dialog().textContent).toContain("no folder");
    expect(byLabel(dialog(), "Brief").textContent).toContain("This folder is not a git repository");
    expect(toolButtons()).toEqual(
      AGENT_CLIS.map((tool) => ({
        text: `${tool.label}${tool.command}`,
        title: `Run ${tool.command} in this folder and give it the brief`,
      })),
    );
    expect(dialog().querySelector("textarea")!.placeholder).toBe("Finish the failing test");
    expect(byLabel(dialog(), "Close")).toBeTruthy();
    key(dialog(), "Escape");
    expect(closed()).toBe(1);
  });

  it.each([
    ["claude", false, ["Claude Code"]],
    ["claude --resume", true, []],
  ])("for the command line %j lists Claude Code: %s", async (cliCommand, listed) => {
    await open({ id: "p1", cwd: "/work/app", agentConfig: { name: "Claude Code", cliCommand } });
    const labels = toolButtons().map((tool) => tool.text);
    expect(labels.some((text) => text === "Claude Codeclaude")).toBe(listed);
    expect(labels).toHaveLength(listed ? AGENT_CLIS.length : AGENT_CLIS.length - 1);
    expect(toolButtons()[0]?.title).toBe("Run korvel in /work/app and give it the brief");
  });

  it.each([
    [true, "Claude Code is still working and will be stopped, and the agent you pick takes over this pane."],
    [false, "Claude Code will be stopped, and the agent you pick takes over this pane."],
  ])("says what happens to the agent when working is %s", async (working, sentence) => {
    await open({ id: "p1", agentConfig: { name: "Claude Code", cliCommand: "claude" } }, { working });
    expect(dialog().textContent).toContain("Hand off Claude Code");
    expect(dialog().querySelector('[role="status"]')!.textContent).toBe(
      `The brief is saved next to your work and copied to the clipboard. ${sentence} It starts a fresh session on your own account, so it reads the brief on your quota.`,
    );
    expect(buttonByText(dialog(), "Copy brief").disabled).toBe(false);
  });

  it("builds the brief again with the ask as it is typed, on one line", async () => {
    await open({ id: "p1" });
    const brief = () => byLabel(dialog(), "Brief").textContent ?? "";
    expect(brief()).toContain("No specific instruction was given.");
    typeInto(dialog().querySelector("textarea")!, "Finish the\nfailing test");
    await settle(() => brief().includes("Finish the failing test"));
    expect(brief()).toContain("\n## What you are being asked to do\n\nFinish the failing test\n");
    expect(brief()).not.toContain("No specific instruction was given.");
  });

  it.each([
    ["typed", "Finish the\nfailing test", "Finish the failing test"],
    ["pasted over an earlier ask", "Ship the release notes", "Ship the release notes"],
  ])("saves the ask %s and picked at once, before any rebuild", async (how, typed, saved) => {
    const host = installNodeHost();
    try {
      const folder = host.tempDir("work");
      const tabId = useWorkspaceStore.getState().activeTabId;
      let closed = 0;
      mount(
        <HandoffDialog
          tabId={tabId}
          pane={{ id: "p1", cwd: folder }}
          blocks={[]}
          working={false}
          anchor={{ left: 0, bottom: 0 }}
          onClose={() => closed++}
        />,
      );
      await settle(() => !byLabel(dialog(), "Brief").textContent?.startsWith("Reading"));
      const field = dialog().querySelector("textarea")!;
      if (how.startsWith("pasted")) typeInto(field, "an earlier ask");
      // The tool is picked in the same moment as the ask arrives: nothing else runs between.
      act(() => {
        Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, "value")!.set!.call(field, typed);
        field.dispatchEvent(new Event("input", { bubbles: true }));
        dialog().querySelector<HTMLButtonElement>("button[title^='Run ']")!.click();
      });
      await vi.waitFor(() => expect(closed).toBe(1), { timeout: 20_000 });
      const scratch = join(folder, ".korvel");
      const [name] = readdirSync(scratch).filter((file) => file.startsWith("handoff-"));
      const text = readFileSync(join(scratch, name!), "utf8");
      expect(text).toContain(`\n## What you are being asked to do\n\n${saved}\n`);
      expect(text).not.toContain("No specific instruction was given.");
    } finally {
      unmountAll();
      host.uninstall();
    }
  });
});
