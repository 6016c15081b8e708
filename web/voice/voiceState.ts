// The voice store's record as it is kept under "korvelvoice.state": its defaults, and the
// reading that takes what is sound of a stored record field by field.
import { isRecord } from "../storage/persistence";
import { DEFAULT_DICTIONARY, type DictionaryEntry } from "./dictionary";
import type { WidgetPosition } from "./widgetPlacement";

export const VOICE_STATE_KEY = "korvelvoice.state";

export interface VoiceSettings {
  recordingMode: string;
  hotkey: string;
  showWidget: boolean;
  widgetPosition: WidgetPosition;
  modelName: string;
  language: string;
  cloudEnabled: boolean;
  silenceThreshold: number;
  maxDurationSec: number;
  clipboardRestoreMs: number;
  launchAtLogin: boolean;
}

export interface Transcription {
  id: string;
  text: string;
  at: number;
  durationMs: number;
  wordCount: number;
  source: "Cloud" | "Local";
}

export interface VoiceState {
  settings: VoiceSettings;
  history: Transcription[];
  dictionary: DictionaryEntry[];
  customInstructions: string;
}

export const DEFAULT_VOICE_SETTINGS: Readonly<VoiceSettings> = {
  recordingMode: "ptt",
  hotkey: "RightControl",
  showWidget: true,
  widgetPosition: { x: 40, y: 40 },
  modelName: "ggml-base.bin",
  language: "auto",
  cloudEnabled: false,
  silenceThreshold: 0.01,
  maxDurationSec: 120,
  clipboardRestoreMs: 500,
  launchAtLogin: false,
};

export function defaultVoiceState(): VoiceState {
  return {
    settings: { ...DEFAULT_VOICE_SETTINGS, widgetPosition: { ...DEFAULT_VOICE_SETTINGS.widgetPosition } },
    history: [],
    dictionary: DEFAULT_DICTIONARY.map((entry) => ({ ...entry })),
    customInstructions: "",
  };
}

function isDictionaryEntry(value: unknown): value is DictionaryEntry {
  return isRecord(value) && typeof value.spoken === "string" && typeof value.replacement === "string";
}

// A stored setting counts only with the type of its default, so that one wrong value (a text
// where the paste wants a number of milliseconds) cannot stop every dictation.
function readSettings(stored: unknown): VoiceSettings {
  const settings = defaultVoiceState().settings;
  if (!isRecord(stored)) return settings;
  const target = settings as unknown as Record<string, unknown>;
  for (const [name, fallback] of Object.entries(DEFAULT_VOICE_SETTINGS)) {
    const value = stored[name];
    if (typeof value !== typeof fallback) continue;
    if (name === "widgetPosition" && !(isRecord(value) && typeof value.x === "number" && typeof value.y === "number"))
      continue;
    target[name] = value;
  }
  return settings;
}

/**
 * The stored record over the defaults, each of the four fields on its own: a field that is
 * absent or of the wrong kind keeps its default. No backup is made and nothing is reported.
 */
export function readVoiceState(text: string | null): VoiceState {
  const state = defaultVoiceState();
  if (!text) return state;
  let stored: unknown;
  try {
    stored = JSON.parse(text);
  } catch {
    return state;
  }
  if (!isRecord(stored)) return state;
  state.settings = readSettings(stored.settings);
  if (Array.isArray(stored.history)) state.history = stored.history.filter(isRecord) as unknown as Transcription[];
  if (Array.isArray(stored.dictionary)) state.dictionary = stored.dictionary.filter(isDictionaryEntry);
  if (typeof stored.customInstructions === "string") state.customInstructions = stored.customInstructions;
  return state;
}

export function voiceStateText(state: VoiceState): string {
  return JSON.stringify({
    settings: state.settings,
    history: state.history,
    dictionary: state.dictionary,
    customInstructions: state.customInstructions,
  });
}

/** The number of runs of non-blank characters. */
export function wordCount(text: string): number {
  return text.split(/\s+/).filter((word) => word !== "").length;
}
