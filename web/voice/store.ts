// The voice store: settings, the dictation history, the dictionary and the custom
// instructions, read once from "korvelvoice.state" and written back after every change.
import { create } from "zustand";
import { readText, writeText } from "../storage/textStorage";
import { createIdMaker } from "../workspace/ids";
import { applyDictionary, type DictionaryEntry } from "./dictionary";
import {
  readVoiceState,
  VOICE_STATE_KEY,
  voiceStateText,
  type Transcription,
  type VoiceSettings,
  type VoiceState,
} from "./voiceState";

const MAX_HISTORY = 1000;
const newTranscriptionId = createIdMaker("tx");

export interface VoiceStore extends VoiceState {
  setSettings(partial: Partial<VoiceSettings>): void;
  addTranscription(entry: Omit<Transcription, "id">): Transcription;
  deleteTranscription(id: string): void;
  addDictionaryEntry(entry: DictionaryEntry): void;
  removeDictionaryEntry(spoken: string): void;
  setCustomInstructions(text: string): void;
  applyDictionary(text: string): string;
}

/** A full storage is no reason to fail a dictation: the write is simply lost. */
export function writeVoiceState(state: VoiceState): void {
  writeText(VOICE_STATE_KEY, voiceStateText(state));
}

export const useVoiceStore = create<VoiceStore>()((set, get) => {
  const change = (next: Partial<VoiceState>) => {
    set(next);
    writeVoiceState(get());
  };
  return {
    ...readVoiceState(readText(VOICE_STATE_KEY)),
    setSettings: (partial) => change({ settings: { ...get().settings, ...partial } }),
    addTranscription: (entry) => {
      const stored: Transcription = { ...entry, id: newTranscriptionId() };
      change({ history: [stored, ...get().history].slice(0, MAX_HISTORY) });
      return stored;
    },
    deleteTranscription: (id) => change({ history: get().history.filter((entry) => entry.id !== id) }),
    addDictionaryEntry: (entry) =>
      change({ dictionary: [...get().dictionary.filter((other) => other.spoken !== entry.spoken), entry] }),
    removeDictionaryEntry: (spoken) => change({ dictionary: get().dictionary.filter((e) => e.spoken !== spoken) }),
    setCustomInstructions: (text) => change({ customInstructions: text }),
    applyDictionary: (text) => applyDictionary(text, get().dictionary),
  };
});
