// @vitest-environment happy-dom
import { act } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { buttonByText, byLabel, change, mount, press, unmountAll } from "../testing/dom";
import type { Project } from "../cloud/cloudClient";
import type { RecentWorkspace } from "../records/workspace";

// A call of the cloud service that the test answers when it likes.
interface Pending<T> {
  resolve(value: T): void;
  reject(error: unknown): void;
}
const fake = vi.hoisted(() => ({
  signedIn: false,
  listeners: new Set<() => void>(),
  lists: [] as Pending<Project[]>[],
  deletions: [] as { id: string; answer: Pending<void> }[],
  opens: [] as { address: string; answer: Pending<null> }[],
}));
const pending = <T,>(into: (answer: Pending<T>) => void) =>
  new Promise<T>((resolve, reject) => into({ resolve, reject }));

vi.mock("../cloud", async () => {
  const { useSyncExternalStore } = await import("react");
  const subscribe = (listener: () => void) => (fake.listeners.add(listener), () => fake.listeners.delete(listener));
  return { useSignedIn: () => useSyncExternalStore(subscribe, () => fake.signedIn) };
});
vi.mock("../cloud/platformApi", () => ({
  platformApi: {
    listProjects: () => pending<Project[]>((answer) => fake.lists.push(answer)),
    deleteProject: (id: string) => pending<void>((answer) => fake.deletions.push({ id, answer })),
  },
}));
vi.mock("../bridge", () => ({
  invoke: (command: string, args: { path: string }) =>
    command === "plugin:shell|open"
      ? pending<null>((answer) => fake.opens.push({ address: args.path, answer }))
      : Promise.reject(new Error(`no ${command}`)),
}));

const { useWorkspaceStore } = await import("../workspace/store");
const { HomeView } = await import("./HomeView");
const { VOICE_HINT, VOICE_HINT_MS, VOICE_MISSING } = await import("./homeLogic");

const launches: unknown[] = [];
const forgotten: string[] = [];
const recent = (folder: string, fields: Partial<RecentWorkspace> = {}): RecentWorkspace => ({
  folder,
  layoutId: "split",
  mode: "space",
  agentCount: 0,
  agents: [],
  openedAt: 1,
  ...fields,
});

// Moves the fake clock on, with the screen redrawn.
const passTime = (ms: number) =>
  act(() => {
    vi.advanceTimersByTime(ms);
  });

// Lets the awaited answers run through to the screen.
const settle = () => act(async () => {});

function show(recents: RecentWorkspace[] = []) {
  change(() =>
    useWorkspaceStore.setState({
      recents,
      launchWorkspace: (launch) => void launches.push(launch),
      forgetProject: (id) => void forgotten.push(id),
    }),
  );
  return mount(<HomeView onOpenFolder={() => launches.push("wizard")} onOpenSettings={() => {}} />).host;
}
const column = (host: HTMLElement) => host.querySelector("aside")!.textContent ?? "";
const rows = (host: HTMLElement) => [...host.querySelectorAll("[data-project]")].map((row) => row.textContent);

function signIn(value: boolean) {
  change(() => {
    fake.signedIn = value;
    for (const listener of fake.listeners) listener();
  });
}

const ALPHA = { id: "p1", name: "Alpha", description: "the first" };
const BETA = { id: "p2", name: "Beta" };

beforeEach(() => {
  fake.signedIn = false;
  fake.lists = [];
  fake.deletions = [];
  fake.opens = [];
  launches.length = 0;
  forgotten.length = 0;
});
afterEach(() => {
  unmountAll();
  vi.useRealTimers();
});

describe("the home screen's column", () => {
  it("signed out with no folder recents shows only the heading and the empty line", () => {
    const host = show([recent("", { projectId: "p9" })]);
    expect(host.querySelector("aside h2")?.textContent).toBe("Workspaces");
    expect(host.querySelector("[data-home-list]")?.textContent).toBe("No workspaces yet.");
    expect(fake.lists).toHaveLength(0);
  });

  it("signed out lists the local workspaces without a heading and reopens one with plain shells", () => {
    const host = show([recent("/w/app/", { agentCount: 2, agents: [{ name: "A", cliCommand: "claude" }] })]);
    expect(column(host)).not.toContain("Local workspaces");
    const row = host.querySelector('[data-recent-folder="/w/app/"]')!;
    expect(row.textContent).toBe("app2");
    press(row);
    expect(launches).toEqual([{ folder: "/w/app/", layoutId: "split", mode: "space" }]);
  });

  it("signed in shows the loading line, then the projects in the service's order above the local workspaces", async () => {
    fake.signedIn = true;
    const host = show([recent("/w/app")]);
    expect(host.querySelector("aside h2")?.textContent).toBe("Projects");
    expect(column(host)).toContain("Loading projects…");
    await settle();
    fake.lists[0]!.resolve([BETA, ALPHA]);
    await settle();
    expect(rows(host)).toEqual(["Beta", "Alpha"]);
    expect(host.querySelector('[data-project="p1"]')?.getAttribute("title")).toBe("the first");
    expect(host.querySelector('[data-project="p2"]')?.getAttribute("title")).toBe("Beta");
    expect(column(host).indexOf("Alpha")).toBeLessThan(column(host).indexOf("Local workspaces"));
  });

  it("says so when there are no projects, and when the list failed, and Retry loads it again", async () => {
    fake.signedIn = true;
    const host = show();
    await settle();
    fake.lists[0]!.reject(new Error("offline"));
    await settle();
    expect(column(host)).toContain("Couldn't load projects.");
    press(buttonByText(host, "Retry"));
    await settle();
    expect(column(host)).toContain("Loading projects…");
    fake.lists[1]!.resolve([]);
    await settle();
    expect(column(host)).toContain("No projects yet.");
    expect(column(host)).not.toContain("Couldn't load");
  });

  it("drops a list that answers after a newer load began or after signing out", async () => {
    fake.signedIn = true;
    const host = show();
    await settle();
    fake.lists[0]!.reject(new Error("offline"));
    await settle();
    press(buttonByText(host, "Retry"));
    await settle();
    signIn(false);
    signIn(true);
    await settle();
    expect(fake.lists).toHaveLength(3);
    fake.lists[2]!.resolve([BETA]);
    fake.lists[1]!.resolve([ALPHA]);
    await settle();
    expect(rows(host)).toEqual(["Beta"]);
    signIn(false);
    expect(column(host)).toContain("No workspaces yet.");
  });

  it("opens a project as last opened, or in one pane without a folder", async () => {
    fake.signedIn = true;
    const host = show([recent("/w/alpha", { layoutId: "six", projectId: "p1", projectName: "Alpha" })]);
    await settle();
    fake.lists[0]!.resolve([ALPHA, BETA]);
    await settle();
    press(host.querySelector('[data-project="p1"]')!);
    press(host.querySelector('[data-project="p2"]')!);
    expect(launches).toEqual([
      { folder: "/w/alpha", layoutId: "six", mode: "space", projectId: "p1", projectName: "Alpha" },
      { layoutId: "single", mode: "space", projectId: "p2", projectName: "Beta" },
    ]);
  });
});

describe("deleting a cloud project", () => {
  async function withProjects() {
    fake.signedIn = true;
    const host = show();
    await settle();
    fake.lists[0]!.resolve([ALPHA, BETA]);
    await settle();
    press(byLabel(host, "Delete Alpha"));
    return host;
  }
  const confirmation = (host: HTMLElement) => host.querySelector("[data-confirm-delete]");

  it("asks first, keeps the row in confirmation with the service's error, and Cancel clears it", async () => {
    const host = await withProjects();
    expect(confirmation(host)?.querySelector("p")?.textContent).toBe("Delete Alpha and its tasks & agents?");
    press(buttonByText(confirmation(host)!, "Delete"));
    await settle();
    const buttons = [...confirmation(host)!.querySelectorAll("button")];
    expect(buttons.map((button) => button.disabled)).toEqual([true, true]);
    expect(byLabel(confirmation(host)!, "Deleting")).toBeTruthy();
    fake.deletions[0]!.answer.reject(new Error("Project has running agents"));
    await settle();
    expect(host.querySelector("[data-delete-error]")?.textContent).toBe("Project has running agents");
    expect(buttonByText(confirmation(host)!, "Delete").disabled).toBe(false);
    expect(forgotten).toEqual([]);
    press(buttonByText(confirmation(host)!, "Cancel"));
    expect(confirmation(host)).toBeNull();
    expect(host.querySelector("[data-delete-error]")).toBeNull();
    expect(rows(host)).toEqual(["Alpha", "Beta"]);
  });

  it("drops the row and forgets the project once deleted; a list asked for meanwhile does not bring it back", async () => {
    const host = await withProjects();
    press(buttonByText(confirmation(host)!, "Delete"));
    await settle();
    signIn(false);
    signIn(true);
    await settle();
    fake.deletions[0]!.answer.resolve();
    await settle();
    expect(forgotten).toEqual(["p1"]);
    // The list asked for before the deletion finished still names the project.
    fake.lists[1]!.resolve([ALPHA, BETA]);
    await settle();
    expect(rows(host)).toEqual(["Beta"]);
    expect(confirmation(host)).toBeNull();
  });

  it("lets an answer about a project no longer shown change nothing on the screen", async () => {
    const host = await withProjects();
    press(buttonByText(confirmation(host)!, "Delete"));
    await settle();
    press(buttonByText(host, "Cancel"));
    signIn(false);
    signIn(true);
    await settle();
    fake.lists[1]!.resolve([BETA]);
    await settle();
    press(byLabel(host, "Delete Beta"));
    fake.deletions[0]!.answer.reject(new Error("gone already"));
    await settle();
    expect(host.querySelector("[data-delete-error]")).toBeNull();
    expect(confirmation(host)?.textContent).toContain("Beta");
    expect(buttonByText(confirmation(host)!, "Delete").disabled).toBe(false);
  });
});

describe("the voice launcher", () => {
  const message = (host: HTMLElement) => host.querySelector("[data-voice-message]")?.textContent ?? null;

  it("opens the voice app's address and shows the hint for six seconds", async () => {
    vi.useFakeTimers();
    const host = show();
    const button = buttonByText(host, "KorvelVoice");
    expect(button.title).toBe("Open KorvelVoice");
    press(button);
    expect(fake.opens.map((open) => open.address)).toEqual(["korvelvoice://open"]);
    fake.opens[0]!.answer.resolve(null);
    await settle();
    expect(message(host)).toBe(VOICE_HINT);
    passTime(VOICE_HINT_MS - 1);
    expect(message(host)).toBe(VOICE_HINT);
    passTime(1);
    expect(message(host)).toBeNull();
  });

  it("keeps the missing-app line until the next attempt, and never cuts a newer hint short", async () => {
    vi.useFakeTimers();
    const host = show();
    press(buttonByText(host, "KorvelVoice"));
    fake.opens[0]!.answer.resolve(null);
    await settle();
    passTime(4_000);
    press(buttonByText(host, "KorvelVoice"));
    expect(message(host)).toBeNull();
    fake.opens[1]!.answer.reject("no handler for korvelvoice");
    await settle();
    expect(message(host)).toBe(VOICE_MISSING);
    passTime(60_000);
    expect(message(host)).toBe(VOICE_MISSING);

    press(buttonByText(host, "KorvelVoice"));
    fake.opens[2]!.answer.resolve(null);
    await settle();
    passTime(3_000);
    press(buttonByText(host, "KorvelVoice"));
    fake.opens[3]!.answer.resolve(null);
    await settle();
    passTime(VOICE_HINT_MS - 1_000);
    expect(message(host)).toBe(VOICE_HINT);
    passTime(1_000);
    expect(message(host)).toBeNull();
  });

  it("lets an older attempt's late answer leave a newer message alone", async () => {
    const host = show();
    press(buttonByText(host, "KorvelVoice"));
    press(buttonByText(host, "KorvelVoice"));
    fake.opens[1]!.answer.reject("no handler");
    await settle();
    fake.opens[0]!.answer.resolve(null);
    await settle();
    expect(message(host)).toBe(VOICE_MISSING);
  });
});

describe("the main area", () => {
  it("opens the wizard from the card and the plus button, and talks to Orlund in one pane", () => {
    const host = show();
    press(host.querySelector("[data-open-folder]")!);
    press(byLabel(host, "New workspace"));
    press(buttonByText(host, "or talk to Orlund, the Korvel model"));
    expect(launches).toEqual(["wizard", "wizard", { layoutId: "single", mode: "space", panel: "orlund" }]);
    expect(host.querySelector("[data-open-folder]")?.textContent).toBe(
      "Open a folderTerminals, agents and worktrees for one codebase",
    );
  });
});
