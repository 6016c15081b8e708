// @vitest-environment happy-dom
import { act } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { key, mount, typeInto, unmountAll } from "../testing/dom";

const { ForgeSwarmView } = await import("./ForgeSwarmView");
const { useSwarmStore } = await import("./swarmStore");
const { ARM_MS } = await import("./useArming");

describe("ForgeSwarmView", () => {
  let host: HTMLElement;
  beforeEach(() => {
    vi.useFakeTimers();
    useSwarmStore.setState({ agents: [], mailbox: [], goal: "" });
    host = mount(<ForgeSwarmView blocksByPane={new Map()} />).host;
  });
  afterEach(() => {
    unmountAll();
    vi.useRealTimers();
  });

  const click = (element: Element | null | undefined) => act(() => (element as HTMLElement).click());
  const removeButtons = () => [...host.querySelectorAll("[data-swarm-remove]")];

  it("shows the note for an empty swarm, disables the launch and adds a role per click", () => {
    expect(host.textContent).toContain("Add roles above to assemble your swarm, then launch them all at once.");
    expect(host.querySelector<HTMLButtonElement>("[data-swarm-launch]")!.disabled).toBe(true);
    click(host.querySelector('[data-swarm-role="scout"]'));
    click(host.querySelector('[data-swarm-role="scout"]'));
    expect(useSwarmStore.getState().agents.map((agent) => [agent.name, agent.cliCommand, agent.status])).toEqual([
      ["Scout", "claude", "pending"],
      ["Scout", "claude", "pending"],
    ]);
    expect(host.querySelector("[data-swarm-badge]")!.textContent).toBe("R:0/2 agents");
    expect([...host.querySelectorAll("[data-swarm-state]")].map((badge) => badge.textContent)).toEqual([
      "pending",
      "pending",
    ]);
  });

  it("removes on the second click only, moves the arming to another row and falls back after 3,000 ms", () => {
    click(host.querySelector('[data-swarm-role="builder"]'));
    click(host.querySelector('[data-swarm-role="reviewer"]'));
    const [first, second] = removeButtons();
    click(first);
    expect(first!.getAttribute("aria-label")).toBe("Confirm remove");
    expect(first!.getAttribute("title")).toBe("Click again to remove this role.");
    click(second);
    expect([first, second].map((button) => button!.getAttribute("aria-label"))).toEqual(["Remove", "Confirm remove"]);
    act(() => {
      vi.advanceTimersByTime(ARM_MS);
    });
    expect(second!.getAttribute("aria-label")).toBe("Remove");
    expect(second!.getAttribute("title")).toBe("Remove this role");
    click(second);
    click(second);
    expect(useSwarmStore.getState().agents.map((agent) => agent.name)).toEqual(["Builder"]);
  });

  it("adds a trimmed pipeline item on Enter, toggles it, and ignores a blank one", () => {
    const field = host.querySelector<HTMLInputElement>('[data-pipeline-stage="verify"] input')!;
    const type = (text: string) => typeInto(field, text);
    const enter = () => key(field, "Enter");
    type("   ");
    enter();
    type("  run the checks ");
    enter();
    expect(field.value).toBe("");
    const stage = () => useSwarmStore.getState().pipeline.find((s) => s.id === "verify")!;
    expect(stage().items.map((item) => [item.label, item.done])).toEqual([["run the checks", false]]);
    click(host.querySelector("[data-pipeline-item]"));
    expect(stage().items[0]!.done).toBe(true);
    expect(host.querySelector('[data-pipeline-stage="verify"]')!.textContent).toContain("1/1");
  });
});
