import { describe, expect, it } from "vitest";
import { DEFAULT_DICTIONARY } from "./dictionary";
import { DEFAULT_VOICE_SETTINGS, defaultVoiceState, readVoiceState, voiceStateText } from "./voiceState";

describe("readVoiceState", () => {
  it.each([
    ["nothing stored", null],
    ["empty text", ""],
    ["text that is not JSON", "{not json"],
    ["a list", "[1,2]"],
    ["null", "null"],
  ])("answers the defaults for %s", (_, text) => {
    expect(readVoiceState(text)).toEqual(defaultVoiceState());
  });

  it("keeps the defaults of the settings that were not stored", () => {
    const state = readVoiceState(JSON.stringify({ settings: { recordingMode: "toggle" } }));
    expect(state.settings).toEqual({ ...DEFAULT_VOICE_SETTINGS, recordingMode: "toggle" });
    expect(state.dictionary).toEqual(DEFAULT_DICTIONARY);
    expect(state.history).toEqual([]);
    expect(state.customInstructions).toBe("");
  });

  it.each([
    ["a history that is a record", { history: {} }, { history: [] }],
    ["a dictionary that is not a list", { dictionary: "next js" }, { dictionary: DEFAULT_DICTIONARY }],
    [
      "dictionary entries without text",
      { dictionary: [{ spoken: 3, replacement: "x" }, null, { spoken: "a", replacement: "b" }] },
      { dictionary: [{ spoken: "a", replacement: "b" }] },
    ],
    ["instructions that are not text", { customInstructions: 42 }, { customInstructions: "" }],
    ["settings that are a list", { settings: [1] }, { settings: DEFAULT_VOICE_SETTINGS }],
    [
      "a setting of the wrong kind",
      { settings: { clipboardRestoreMs: "soon", language: "de", widgetPosition: { x: "1" } } },
      { settings: { ...DEFAULT_VOICE_SETTINGS, language: "de" } },
    ],
  ])("falls back field by field for %s", (_, stored, expected) => {
    expect(readVoiceState(JSON.stringify(stored))).toEqual({ ...defaultVoiceState(), ...expected });
  });

  it("reads back what it wrote", () => {
    const state = defaultVoiceState();
    state.history = [{ id: "tx-1", text: "hi", at: 5, durationMs: 900, wordCount: 1, source: "Cloud" }];
    state.customInstructions = "Be brief.";
    expect(readVoiceState(voiceStateText(state))).toEqual(state);
  });
});
