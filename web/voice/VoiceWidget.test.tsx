// @vitest-environment happy-dom
import { act } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { mount, unmountAll } from "../testing/dom";
import { VoiceWidget } from "./VoiceWidget";

// The host's recording and the relay, held open by the test so that each state can be seen.
const host = vi.hoisted(() => ({
  startRecording: vi.fn(async () => {}),
  stopRecording: vi.fn(async () => new Float32Array(16000)),
  readInputLevel: vi.fn(async () => 0.5),
  pasteText: vi.fn(async () => {}),
  transcribe: vi.fn(async () => ({ text: "", source: "cloud" as const })),
}));
vi.mock("./native", async (original) => ({
  ...(await original<typeof import("./native")>()),
  startRecording: host.startRecording,
  stopRecording: host.stopRecording,
  readInputLevel: host.readInputLevel,
  pasteText: host.pasteText,
}));
vi.mock("./transcription", async (original) => ({
  ...(await original<typeof import("./transcription")>()),
  transcribe: host.transcribe,
}));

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
    expect(placedAt()).toEqual(["8px", "361px"]);
  });

  it.each([
    [{ x: 500, y: 300 }, ["500px", "300px"]],
    // By the size it is drawn at: the whole pill stays inside at the right edge.
    [{ x: 5000, y: -40 }, ["960px", "0px"]],
    [{ x: "1", y: 2 }, ["8px", "361px"]],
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
    expect(placedAt()).toEqual(["336px", "254px"]);
    expect(JSON.parse(localStorage.getItem(POSITION_KEY)!)).toEqual({ x: 900, y: 700 });
  });

  it("names itself while idle and takes the push-to-talk title", () => {
    mount(<VoiceWidget />);
    expect(widget().querySelector("[data-testid='voice-panel']")?.textContent).toBe("KorvelVoice");
    expect(widget().querySelector("button")?.title).toBe("Hold to talk");
  });

  const button = () => widget().querySelector("button")!;
  const panelText = () => widget().querySelector("[data-testid='voice-panel']")!.textContent;
  const settle = () => act(async () => {});

  it("in push-to-talk shows the meter while listening, ends when the pointer leaves and says Transcribing… meanwhile", async () => {
    let answer: (samples: Float32Array<ArrayBuffer>) => void = () => {};
    host.stopRecording.mockImplementationOnce(() => new Promise((resolve) => (answer = resolve)));
    mount(<VoiceWidget />);
    await act(async () => {
      button().dispatchEvent(new MouseEvent("mousedown", { bubbles: true }));
    });
    expect(widget().dataset.state).toBe("listening");
    expect(widget().querySelector("[aria-label='Input level']")).not.toBeNull();

    await act(async () => {
      button().dispatchEvent(new MouseEvent("mouseout", { bubbles: true, relatedTarget: document.body }));
    });
    expect(host.stopRecording).toHaveBeenCalledTimes(1);
    expect(widget().dataset.state).toBe("processing");
    expect(panelText()).toBe("Transcribing…");

    await act(async () => answer(new Float32Array(16000)));
    await settle();
    expect(widget().dataset.state).toBe("idle");
    expect(panelText()).toBe("KorvelVoice");
  });

  it("keeps the place it was dragged to for the next start", () => {
    mount(<VoiceWidget />);
    const grip = widget().querySelector<HTMLElement>("[title='Drag to move']")!;
    grip.setPointerCapture = () => {};
    grip.releasePointerCapture = () => {};
    act(() => {
      grip.dispatchEvent(new PointerEvent("pointerdown", { bubbles: true, clientX: 12, clientY: 370, pointerId: 1 }));
      grip.dispatchEvent(new PointerEvent("pointermove", { bubbles: true, clientX: 412, clientY: 120, pointerId: 1 }));
      grip.dispatchEvent(new PointerEvent("pointerup", { bubbles: true, clientX: 412, clientY: 120, pointerId: 1 }));
    });
    expect(placedAt()).toEqual(["408px", "111px"]);
    unmountAll();
    mount(<VoiceWidget />);
    expect(placedAt()).toEqual(["408px", "111px"]);
  });

  describe("drawn at its real size", () => {
    // The page's layout, which this document has none of: the pill and its panel as drawn.
    beforeEach(() => {
      vi.spyOn(HTMLElement.prototype, "offsetWidth", "get").mockImplementation(function (this: HTMLElement) {
        if (this.dataset.testid === "voice-widget") return 70;
        if (this.dataset.testid === "voice-panel") return 140;
        return 0;
      });
      vi.spyOn(HTMLElement.prototype, "offsetHeight", "get").mockImplementation(function (this: HTMLElement) {
        return this.dataset.testid === "voice-widget" ? 50 : 0;
      });
    });

    it.each([
      // Room on the right: the panel opens there.
      [{ x: 8, y: 300 }, ["8px", "300px"], "right"],
      // At the right edge the pill stays whole and the panel opens to its left.
      [{ x: 5000, y: 5000 }, ["954px", "718px"], "left"],
    ])("stands at %j wholly inside, its panel on the side with room", (stored, place, side) => {
      localStorage.setItem(POSITION_KEY, JSON.stringify(stored));
      mount(<VoiceWidget />);
      expect(placedAt()).toEqual(place);
      expect(widget().querySelector<HTMLElement>("[data-testid='voice-panel']")!.dataset.side).toBe(side);
    });
  });
});
