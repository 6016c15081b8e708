// The recorder of one component over the host's recording, the cloud relay and the voice store.
import { useEffect, useState } from "react";
import { voiceConfig } from "./config";
import { pasteText, readInputLevel, startRecording, stopRecording } from "./native";
import { createRecorder, type Recorder, type RecorderView } from "./recorder";
import { useVoiceStore } from "./store";
import { cleanupTranscript, transcribe } from "./transcription";

export type UseRecorder = RecorderView & Pick<Recorder, "begin" | "end" | "toggle" | "pttPress">;

export function useRecorder(): UseRecorder {
  const [view, setView] = useState<RecorderView>({ state: "idle", level: 0, error: null });
  const [recorder] = useState(() =>
    createRecorder({
      startRecording,
      stopRecording,
      readInputLevel,
      transcribe,
      cleanupTranscript,
      pasteText,
      voice: () => useVoiceStore.getState(),
      forceCloud: () => voiceConfig().forceCloud === true,
      injectHandler: () => voiceConfig().injectHandler,
      now: () => Date.now(),
      setInterval: (run, ms) => window.setInterval(run, ms),
      clearInterval: (handle) => window.clearInterval(handle as number),
      onChange: setView,
    }),
  );
  useEffect(() => () => recorder.dispose(), [recorder]);
  return { ...view, begin: recorder.begin, end: recorder.end, toggle: recorder.toggle, pttPress: recorder.pttPress };
}
