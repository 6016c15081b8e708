// @vitest-environment happy-dom
import { act } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { mount, unmountAll } from "../testing/dom";

// The real store, over a service that never answers: pushes stay pending, the list is local.
vi.mock("../synced/agentsStore", async (importOriginal) => {
  const real = await importOriginal<typeof import("../synced/agentsStore")>();
  return {
    ...real,
    useAgentsStore: real.createAgentsStore({ loadApi: () => new Promise(() => {}), warn: () => {} }),
  };
});

const { AgentsLibrary } = await import("./AgentsLibrary");
const { useAgentsStore } = await import("../synced/agentsStore");
const { ARM_MS } = await import("./useArming");

describe("AgentsLibrary", () => {
  let host: HTMLElement;
  beforeEach(() => {
    vi.useFakeTimers();
    const store = useAgentsStore.getState();
    for (const agent of store.agents) store.deleteAgent(agent.id);
    store.addAgent({ name: "Tester", cliCommand: "claude", systemPrompt: "Check it" });
    store.addAgent({ name: "Writer", cliCommand: "codex", systemPrompt: "Write it" });
    host = mount(<AgentsLibrary />).host;
  });
  afterEach(() => {
    unmountAll();
    vi.useRealTimers();
  });

  const click = (element: Element | null | undefined) => act(() => (element as HTMLElement).click());
  const card = (name: string) => host.querySelector(`[aria-label="Edit ${name}"]`);
  const deleteOf = (name: string) => card(name)!.querySelector("[data-agent-delete]");
  const names = () => useAgentsStore.getState().agents.map((agent) => agent.name);

  it("deletes on the second click, closing the editor that showed the definition", () => {
    click(card("Tester"));
    expect(host.querySelector("h2")!.textContent).toBe("Edit agent");
    click(deleteOf("Tester"));
    expect(deleteOf("Tester")!.getAttribute("aria-label")).toBe("Confirm delete");
    expect(deleteOf("Tester")!.textContent).toBe("Delete?");
    expect(names()).toEqual(["Tester", "Writer"]);
    click(deleteOf("Tester"));
    expect(names()).toEqual(["Writer"]);
    expect(host.querySelector("[data-agent-editor]")).toBeNull();
    expect(host.textContent).toContain("No agent selected");
  });

  it("falls back after 3,000 ms, and a first click on another card moves the arming there", () => {
    click(deleteOf("Tester"));
    click(deleteOf("Writer"));
    expect([deleteOf("Tester"), deleteOf("Writer")].map((button) => button!.getAttribute("aria-label"))).toEqual([
      "Delete",
      "Confirm delete",
    ]);
    act(() => {
      vi.advanceTimersByTime(ARM_MS);
    });
    expect(deleteOf("Writer")!.getAttribute("aria-label")).toBe("Delete");
    click(deleteOf("Writer"));
    expect(names()).toEqual(["Tester", "Writer"]);
  });

  it("saves an edited definition through the store and closes the editor on Cancel", () => {
    click(card("Writer"));
    const name = host.querySelector<HTMLInputElement>("[data-agent-name]")!;
    expect([name.value, host.querySelector<HTMLInputElement>("[data-agent-cli]")!.value]).toEqual(["Writer", "codex"]);
    expect(host.querySelector('[data-quick-command="codex"]')!.getAttribute("aria-pressed")).toBe("true");
    click(host.querySelector('[data-quick-command="agy"]'));
    click(host.querySelector("[data-agent-save]"));
    expect(useAgentsStore.getState().agents.find((agent) => agent.name === "Writer")!.cliCommand).toBe("agy");
    expect(host.querySelector("[data-agent-editor]")).toBeNull();
    click(host.querySelector("[data-agent-new]"));
    expect(host.querySelector("h2")!.textContent).toBe("New agent");
    click([...host.querySelectorAll("button")].find((button) => button.textContent === "Cancel"));
    expect(host.querySelector("[data-agent-editor]")).toBeNull();
    expect(names()).toEqual(["Tester", "Writer"]);
  });
});
