import { describe, expect, it, vi } from "vitest";
import { artMayMove, markStillPage, UNFOCUSED_GRACE_MS } from "./artMotion";

describe("artMayMove", () => {
  it.each([
    [{ visible: true, focused: true, unfocusedAt: 0 }, 60_000, true],
    [{ visible: true, focused: false, unfocusedAt: 10_000 }, 10_000 + UNFOCUSED_GRACE_MS - 1, true],
    [{ visible: true, focused: false, unfocusedAt: 10_000 }, 10_000 + UNFOCUSED_GRACE_MS, false],
    [{ visible: false, focused: true, unfocusedAt: 0 }, 1, false],
    [{ visible: false, focused: false, unfocusedAt: 0 }, 1, false],
  ])("%j at %s: %s", (attention, now, expected) => {
    expect(artMayMove(attention, now)).toBe(expected);
  });
});

describe("markStillPage", () => {
  it("marks the root still after the grace without the focus and while hidden, and clears it when looked at again", async () => {
    vi.useFakeTimers();
    const window = new EventTarget();
    const page = Object.assign(new EventTarget(), { visibilityState: "visible", hasFocus: () => false });
    const root = { dataset: {} as DOMStringMap };
    const stop = markStillPage(root, { document: page, window, now: () => Date.now() });
    expect(root.dataset.motion).toBeUndefined();
    window.dispatchEvent(new Event("focus"));
    expect(root.dataset.motion).toBeUndefined();
    window.dispatchEvent(new Event("blur"));
    await vi.advanceTimersByTimeAsync(UNFOCUSED_GRACE_MS - 10);
    expect(root.dataset.motion).toBeUndefined();
    await vi.advanceTimersByTimeAsync(20);
    expect(root.dataset.motion).toBe("still");
    window.dispatchEvent(new Event("focus"));
    expect(root.dataset.motion).toBeUndefined();
    page.visibilityState = "hidden";
    page.dispatchEvent(new Event("visibilitychange"));
    expect(root.dataset.motion).toBe("still");
    page.visibilityState = "visible";
    page.dispatchEvent(new Event("visibilitychange"));
    expect(root.dataset.motion).toBeUndefined();
    stop();
    window.dispatchEvent(new Event("blur"));
    await vi.advanceTimersByTimeAsync(UNFOCUSED_GRACE_MS * 2);
    expect(root.dataset.motion).toBeUndefined();
    vi.useRealTimers();
  });
});
