// @vitest-environment happy-dom
import { act } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { buttonByText, byLabel, change, key, mount, press, typeInto, unmountAll } from "../testing/dom";
import type { RecentWorkspace } from "../records/workspace";
import type { WorkspaceLaunch } from "../workspace/launching";

const fake = vi.hoisted(() => ({ picked: [] as unknown[], asked: [] as unknown[] }));
vi.mock("../bridge", () => ({
  invoke: (command: string, args: unknown) => {
    if (command !== "plugin:dialog|open") return Promise.reject(new Error(`no ${command}`));
    fake.asked.push(args);
    const answer = fake.picked.shift();
    return answer instanceof Error ? Promise.reject(answer) : Promise.resolve(answer);
  },
}));

const { useWorkspaceStore } = await import("../workspace/store");
const { WorkspaceWizard } = await import("./WorkspaceWizard");

const launches: WorkspaceLaunch[] = [];
const projectRecent: RecentWorkspace = {
  folder: "/w/alpha",
  layoutId: "quad",
  mode: "swarm",
  agentCount: 1,
  agents: [{ name: "Lead", cliCommand: "claude" }],
  openedAt: 1,
  projectId: "p1",
  projectName: "Alpha",
};

function show(recents: RecentWorkspace[] = []) {
  change(() =>
    useWorkspaceStore.setState({ recents, presets: [], launchWorkspace: (launch) => void launches.push(launch) }),
  );
  return mount(<WorkspaceWizard onCancel={() => {}} />).host;
}
const tile = (host: HTMLElement, count: number) => host.querySelector<HTMLElement>(`[data-count-tile="${count}"]`)!;
const card = (host: HTMLElement, pane: number) => host.querySelector<HTMLElement>(`[data-agent-card="${pane}"]`)!;
const field = (host: HTMLElement, pane: number, label: string) => byLabel<HTMLInputElement>(card(host, pane), label);
const settle = () => act(async () => {});

beforeEach(() => {
  localStorage.clear();
  fake.picked = [];
  fake.asked = [];
  launches.length = 0;
});
afterEach(unmountAll);

describe("the wizard's first step", () => {
  it("shows seven tiles, the current one marked, and launches plain shells without AI", () => {
    const host = show();
    expect([...host.querySelectorAll("[data-count-tile]")].map((element) => element.textContent)).toEqual([
      "1 terminal · 1×1",
      "2 terminals · 2×1",
      "4 terminals · 2×2",
      "6 terminals · 3×2",
      "8 terminals · 4×2",
      "10 terminals · 5×2",
      "12 terminals · 4×3",
    ]);
    expect(tile(host, 1).classList.contains("qx-plate-active")).toBe(true);
    press(tile(host, 6));
    expect(tile(host, 6).classList.contains("qx-plate-active")).toBe(true);
    expect(tile(host, 1).classList.contains("qx-plate-active")).toBe(false);
    expect(host.textContent).not.toContain("Recent");
    press(buttonByText(host, "Open Without AI"));
    expect(launches).toEqual([{ layoutId: "six", mode: "space" }]);
  });

  it("takes a picked folder, and leaves everything as it was when the picker is cancelled or fails", async () => {
    const host = show([projectRecent]);
    const folderButton = host.querySelector<HTMLElement>("[data-wizard-folder]")!;
    expect(folderButton.textContent).toBe("Choose a folder…");
    press(host.querySelector("[data-wizard-recent]")!);
    expect(folderButton.textContent).toBe("/w/alpha");
    for (const answer of [null, new Error("no portal"), ["/w/a", "/w/b"]]) {
      fake.picked.push(answer);
      press(folderButton);
      await settle();
    }
    expect(folderButton.textContent).toBe("/w/alpha");
    expect(fake.asked[0]).toMatchObject({ directory: true, multiple: false });
    press(buttonByText(host, "Open Without AI"));
    fake.picked.push("/w/picked");
    press(folderButton);
    await settle();
    press(buttonByText(host, "Open Without AI"));
    expect(launches).toEqual([
      { folder: "/w/alpha", layoutId: "quad", mode: "space", projectId: "p1", projectName: "Alpha" },
      { folder: "/w/picked", layoutId: "quad", mode: "space" },
    ]);
  });

  it("saves a preset with + NEW or Enter, takes it with the project kept, and deletes it with its trash", () => {
    const host = show([projectRecent]);
    press(host.querySelector("[data-wizard-recent]")!);
    const name = byLabel<HTMLInputElement>(host, "New layout preset name");
    const add = buttonByText(host, "+ NEW");
    typeInto(name, "   ");
    expect(add.disabled).toBe(true);
    typeInto(name, " Review ");
    press(add);
    expect(name.value).toBe("");
    press(tile(host, 2));
    typeInto(name, "Pair");
    key(name, "Enter");
    expect(useWorkspaceStore.getState().presets.map(({ id: _id, ...preset }) => preset)).toEqual([
      { name: "Review", folder: "/w/alpha", layoutId: "quad", mode: "space", agents: projectRecent.agents },
      { name: "Pair", folder: "/w/alpha", layoutId: "split", mode: "space", agents: projectRecent.agents },
    ]);

    press(host.querySelector('[data-preset="Review"] button')!);
    expect(tile(host, 4).classList.contains("qx-plate-active")).toBe(true);
    press(buttonByText(host, "Open Without AI"));
    expect(launches.at(-1)).toMatchObject({ projectId: "p1", layoutId: "quad" });

    press(byLabel(host.querySelector('[data-preset="Review"]')!, "Delete preset"));
    expect(useWorkspaceStore.getState().presets.map((preset) => preset.name)).toEqual(["Pair"]);
  });
});

describe("the wizard's agents step", () => {
  it("names quick picks, keeps typed names, and launches only the shown panes' agents", () => {
    const host = show();
    press(tile(host, 12));
    press(buttonByText(host, "Next: Add AI agents"));
    expect(host.querySelectorAll("[data-agent-card]")).toHaveLength(12);
    expect(host.textContent).toContain("auto-runs its command on launch in your home folder. Leave blank");

    press(card(host, 1).querySelector('[data-quick-pick="claude"]')!);
    expect(field(host, 1, "Agent name").value).toBe("Claude Code");
    expect(card(host, 1).querySelector('[data-quick-pick="claude"]')!.getAttribute("aria-pressed")).toBe("true");
    press(card(host, 1).querySelector('[data-quick-pick="codex"]')!);
    expect(field(host, 1, "Agent name").value).toBe("Codex");
    typeInto(field(host, 3, "Agent name"), "Reviewer");
    press(card(host, 3).querySelector('[data-quick-pick="agy"]')!);
    typeInto(field(host, 3, "Initial prompt"), "review the diff");
    expect(field(host, 3, "Agent name").value).toBe("Reviewer");
    expect(field(host, 3, "CLI command").value).toBe("agy");

    press(buttonByText(host, "Launch workspace"));
    const twelve = launches[0]!.agents!;
    expect(twelve).toHaveLength(12);
    expect(twelve.filter((agent) => agent.cliCommand !== "")).toEqual([
      { name: "Codex", cliCommand: "codex" },
      { name: "Reviewer", cliCommand: "agy", initialPrompt: "review the diff" },
    ]);

    press(buttonByText(host, "Back"));
    press(tile(host, 2));
    press(buttonByText(host, "Next: Add AI agents"));
    expect(host.querySelectorAll("[data-agent-card]")).toHaveLength(2);
    press(buttonByText(host, "Launch workspace"));
    expect(launches[1]).toEqual({
      layoutId: "split",
      mode: "space",
      agents: [
        { name: "Codex", cliCommand: "codex" },
        { name: "", cliCommand: "" },
      ],
    });
  });

  it("shows the step badges: the passed step checked, the current one numbered", () => {
    const host = show();
    const steps = () =>
      [...host.querySelectorAll("[data-step]")].map((step) => [step.getAttribute("data-step"), step.textContent]);
    expect(steps()).toEqual([
      ["current", "1Layout"],
      ["later", "·2Agents"],
    ]);
    press(buttonByText(host, "Next: Add AI agents"));
    expect(steps()).toEqual([
      ["passed", "Layout"],
      ["current", "·2Agents"],
    ]);
  });
});
