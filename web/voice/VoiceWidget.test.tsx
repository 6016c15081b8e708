// @vitest-environment happy-dom
import { act } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { mount, unmountAll } from "../testing/dom";
import { VoiceWidget } from "./VoiceWidget";

const POSITION_KEY = "korvel.voiceWidget.pos";

function setViewport(width: number, height: number) {
  (
    window as unknown as { happyDOM: { setViewport(size: { width: number; height: number }): void } }
  ).happyDOM.setViewport({
    width,
    height,
  });
}

const widget = () => document.querySelector<HTMLElement>("[data-testid='voice-widget']")!;
const placedAt = () => [widget().style.left, widget().style.top];

beforeEach(() => {
  // Without the host the shortcut is simply not registered.
  vi.spyOn(console, "warn").mockImplementation(() => {});
  localStorage.clear();
  setViewport(1024, 768);
});
afterEach(() => {
  unmountAll();
  vi.restoreAllMocks();
});

describe("VoiceWidget", () => {
  it("stands at the left edge halfway down without a stored place", () => {
    mount(<VoiceWidget />);
    expect(placedAt()).toEqual(["8px", "358px"]);
  });

  it.each([
    [{ x: 500, y: 300 }, ["500px", "300px"]],
    [{ x: 5000, y: -40 }, ["968px", "0px"]],
    [{ x: "1", y: 2 }, ["8px", "358px"]],
  ])("clamps the stored place %j into the window", (stored, expected) => {
    localStorage.setItem(POSITION_KEY, JSON.stringify(stored));
    mount(<VoiceWidget />);
    expect(placedAt()).toEqual(expected);
  });

  it("moves back inside when the window shrinks, without storing the move", () => {
    localStorage.setItem(POSITION_KEY, JSON.stringify({ x: 900, y: 700 }));
    mount(<VoiceWidget />);
    act(() => {
      setViewport(400, 300);
      window.dispatchEvent(new Event("resize"));
    });
    expect(placedAt()).toEqual(["344px", "248px"]);
    expect(JSON.parse(localStorage.getItem(POSITION_KEY)!)).toEqual({ x: 900, y: 700 });
  });

  it("names itself while idle and takes the push-to-talk title", () => {
    mount(<VoiceWidget />);
    expect(widget().querySelector("[data-testid='voice-panel']")?.textContent).toBe("KorvelVoice");
    expect(widget().querySelector("button")?.title).toBe("Hold to talk");
  });
});
