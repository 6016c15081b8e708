import { afterEach, describe, expect, it, vi } from "vitest";
import { createRecorder, type RecorderDeps } from "./recorder";
import { defaultVoiceState, type Transcription } from "./voiceState";
import { applyDictionary } from "./dictionary";

// A recorder over scripted native calls and a clock the test moves.
function harness(overrides: Partial<RecorderDeps> = {}) {
  const calls: string[] = [];
  const history: Omit<Transcription, "id">[] = [];
  const state = defaultVoiceState();
  let clock = 1000;
  let releaseStart: (() => void) | null = null;
  const deps: RecorderDeps = {
    startRecording: () => {
      calls.push("start");
      return new Promise<void>((resolve) => (releaseStart = resolve));
    },
    stopRecording: () => {
      calls.push("stop");
      return Promise.resolve(new Float32Array([0.1, -0.1]));
    },
    readInputLevel: () => Promise.resolve(0.5),
    transcribe: () => Promise.resolve({ text: "next js rocks", source: "Cloud" }),
    cleanupTranscript: (text) => Promise.resolve(text),
    pasteText: (text) => {
      calls.push(`paste ${text}`);
      return Promise.resolve();
    },
    voice: () => ({
      settings: state.settings,
      customInstructions: state.customInstructions,
      applyDictionary: (text) => applyDictionary(text, state.dictionary),
      addTranscription: (entry) => history.push(entry),
    }),
    forceCloud: () => true,
    injectHandler: () => (text) => {
      calls.push(`inject ${text}`);
      return true;
    },
    now: () => clock,
    setInterval: () => "timer",
    clearInterval: () => {},
    onChange: () => {},
    ...overrides,
  };
  const recorder = createRecorder(deps);
  const flush = async () => {
    for (let i = 0; i < 10; i++) await Promise.resolve();
  };
  return {
    recorder,
    calls,
    history,
    state,
    advance: (ms: number) => (clock += ms),
    // Lets the pending native start answer.
    started: async () => {
      releaseStart?.();
      await flush();
    },
    flush,
  };
}

afterEach(() => vi.restoreAllMocks());

describe("the recorder", () => {
  it("ends a recording whose release came while the native start was pending", async () => {
    const h = harness();
    void h.recorder.begin();
    void h.recorder.end(); // the key went up within a few milliseconds
    expect(h.recorder.view().state).toBe("idle");
    await h.started();
    await h.flush();
    expect(h.calls).toEqual(["start", "stop", "inject Next.js rocks"]);
    expect(h.recorder.view().state).toBe("idle");
    expect(h.history).toHaveLength(1);
  });

  it("runs the pipeline once from a release: stop, dictionary, placement, one history entry", async () => {
    const h = harness();
    void h.recorder.begin();
    await h.started();
    expect(h.recorder.view().state).toBe("listening");
    h.advance(2000);
    await h.recorder.end();
    expect(h.calls).toEqual(["start", "stop", "inject Next.js rocks"]);
    expect(h.history).toEqual([{ text: "Next.js rocks", at: 3000, durationMs: 2000, wordCount: 2, source: "Cloud" }]);
  });

  it("ignores a second press within 350 ms of the start and ends on one after it", async () => {
    const h = harness();
    let captured = 0;
    void h.recorder.pttPress(() => captured++);
    await h.started();
    h.advance(300);
    await h.recorder.pttPress(() => captured++);
    expect(h.recorder.view().state).toBe("listening");
    h.advance(100);
    await h.recorder.pttPress(() => captured++);
    expect(h.recorder.view().state).toBe("idle");
    expect(captured).toBe(1);
    expect(h.history).toHaveLength(1);
  });

  it("in toggle mode starts on the first press and ends on the next; a press while processing does nothing", async () => {
    let answer: (value: { text: string; source: "Cloud" }) => void = () => {};
    const h = harness({ transcribe: () => new Promise((resolve) => (answer = resolve)) });
    void h.recorder.toggle();
    await h.started();
    expect(h.recorder.view().state).toBe("listening");
    void h.recorder.toggle();
    await h.flush();
    expect(h.recorder.view().state).toBe("processing");
    await h.recorder.toggle();
    await h.recorder.pttPress();
    expect(h.calls.filter((c) => c === "start")).toHaveLength(1);
    answer({ text: "done", source: "Cloud" });
    await h.flush();
    expect(h.recorder.view().state).toBe("idle");
  });

  it("pastes natively when the text has no target, and keeps the text when the clean-up fails", async () => {
    const h = harness({
      injectHandler: () => () => false,
      cleanupTranscript: () => Promise.reject(new Error("relay down")),
    });
    vi.spyOn(console, "warn").mockImplementation(() => {});
    h.state.customInstructions = "Fix the grammar.";
    void h.recorder.begin();
    await h.started();
    await h.recorder.end();
    expect(h.calls).toContain("paste Next.js rocks");
  });

  it.each([
    [
      "a failed start",
      { startRecording: () => Promise.reject(new Error("No input device found")) },
      "No input device found",
    ],
    [
      "a failed transcription",
      { transcribe: () => Promise.reject(new Error("Cloud transcription failed (500).")) },
      "Cloud transcription failed (500).",
    ],
  ] as const)("shows %s as its message and returns to idle without placing anything", async (_, override, message) => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    const h = harness(override);
    void h.recorder.begin();
    await h.started();
    await h.recorder.end();
    await h.flush();
    expect(h.recorder.view()).toMatchObject({ state: "idle", error: message });
    expect(h.history).toEqual([]);
    expect(h.calls.some((c) => c.startsWith("inject") || c.startsWith("paste"))).toBe(false);
  });

  it("places and records nothing for an empty transcript", async () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    const h = harness({ transcribe: () => Promise.resolve({ text: "  ", source: "Cloud" }) });
    void h.recorder.begin();
    await h.started();
    await h.recorder.end();
    expect(warn).toHaveBeenCalledWith("[VOICE] transcription was EMPTY — nothing to inject");
    expect(h.history).toEqual([]);
    expect(h.recorder.view().error).toBeNull();
  });
});
