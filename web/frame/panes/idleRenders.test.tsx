// @vitest-environment happy-dom
import { Profiler, act } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { PaneChrome } from "./PaneChrome";
import { RightRail } from "./RightRail";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

// Idle seconds of a focused window: the ambient art moves (the aura of each empty panel
// breathes), and nothing of it may cost a render of the rail or of a pane's chrome.
describe("an idle window", () => {
  let host: HTMLElement;
  let root: Root;
  beforeEach(() => {
    vi.useFakeTimers({
      toFake: ["setTimeout", "clearTimeout", "requestAnimationFrame", "cancelAnimationFrame", "performance"],
    });
    // happy-dom lays nothing out, and the art's clock moves only what is seen: every element
    // gets the box a panel has in the window.
    vi.spyOn(Element.prototype, "getBoundingClientRect").mockReturnValue(new DOMRect(0, 0, 320, 240));
    host = document.createElement("div");
    document.body.appendChild(host);
    root = createRoot(host);
  });
  afterEach(() => {
    act(() => root.unmount());
    host.remove();
    vi.useRealTimers();
    vi.restoreAllMocks();
  });

  it("re-renders neither the rail nor the pane chrome while the art moves", async () => {
    const renders: string[] = [];
    const counted = (id: string) => renders.push(id);
    act(() =>
      root.render(
        <>
          <Profiler id="rail" onRender={counted}>
            <RightRail blocks={[]} onClose={() => {}} />
          </Profiler>
          <Profiler id="pane" onRender={counted}>
            <PaneChrome
              tabId="tab-1"
              pane={{ id: "pane-1", cwd: "/tmp/work" }}
              active
              foreground
              largest={false}
              onFocus={() => {}}
            />
          </Profiler>
        </>,
      ),
    );
    await act(async () => {
      window.dispatchEvent(new Event("focus"));
      await vi.advanceTimersByTimeAsync(1_000);
    });
    const auras = [...host.querySelectorAll<HTMLElement>(".qx-aura")];
    expect(auras.length).toBe(2);
    const mounted = renders.length;
    const looks = new Set<string>();
    for (let step = 0; step < 43; step++) {
      await act(async () => {
        await vi.advanceTimersByTimeAsync(700);
      });
      looks.add(auras.map((aura) => `${aura.style.opacity} ${aura.style.transform}`).join(" | "));
    }
    // The art did move, all the while, and React did nothing.
    expect(looks.size).toBeGreaterThan(20);
    expect(renders.slice(mounted)).toEqual([]);
  });
});
