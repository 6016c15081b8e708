// One recorder: idle → listening (the native recording runs) → processing (the pipeline from
// the samples to the placed text) → idle. Its state lives outside React so that callbacks see
// it at once; the hook in useRecorder.ts renders it.
import type { VoiceSettings, Transcription } from "./voiceState";
import { wordCount } from "./voiceState";
import type { Transcript, TranscribeRequest } from "./transcription";

export type RecorderState = "idle" | "listening" | "processing";

export interface RecorderView {
  state: RecorderState;
  level: number;
  error: string | null;
}

export interface RecorderDeps {
  startRecording(): Promise<void>;
  stopRecording(): Promise<Float32Array>;
  readInputLevel(): Promise<number>;
  transcribe(request: TranscribeRequest): Promise<Transcript>;
  cleanupTranscript(text: string, instructions: string): Promise<string>;
  pasteText(text: string, restoreDelayMs: number): Promise<void>;
  voice(): {
    settings: VoiceSettings;
    customInstructions: string;
    applyDictionary(text: string): string;
    addTranscription(entry: Omit<Transcription, "id">): unknown;
  };
  forceCloud(): boolean;
  injectHandler(): ((text: string) => boolean | Promise<boolean>) | undefined;
  now(): number;
  setInterval(run: () => void, ms: number): unknown;
  clearInterval(handle: unknown): void;
  onChange(view: RecorderView): void;
}

export interface Recorder {
  begin(): Promise<void>;
  end(): Promise<void>;
  toggle(): Promise<void>;
  pttPress(first?: () => void): Promise<void>;
  view(): RecorderView;
  dispose(): void;
}

const LEVEL_POLL_MS = 60;
const PTT_IGNORE_MS = 350;

function messageOf(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

export function createRecorder(deps: RecorderDeps): Recorder {
  let view: RecorderView = { state: "idle", level: 0, error: null };
  let starting = false;
  // An end asked for while the native start was still pending: the recording ends as soon as
  // it runs, rather than going on until the next press.
  let endWhenStarted = false;
  let startedAt = 0;
  let poll: unknown = null;

  const update = (next: Partial<RecorderView>) => {
    view = { ...view, ...next };
    deps.onChange(view);
  };
  const stopPolling = () => {
    if (poll !== null) deps.clearInterval(poll);
    poll = null;
  };

  const begin = async () => {
    if (view.state !== "idle" || starting) return;
    starting = true;
    endWhenStarted = false;
    update({ error: null });
    try {
      await deps.startRecording();
      startedAt = deps.now();
      update({ state: "listening" });
      stopPolling();
      poll = deps.setInterval(() => {
        void deps.readInputLevel().then((level) => {
          if (view.state === "listening") update({ level });
        });
      }, LEVEL_POLL_MS);
    } catch (error) {
      update({ error: messageOf(error), state: "idle" });
    } finally {
      starting = false;
    }
    if (endWhenStarted) {
      endWhenStarted = false;
      await end();
    }
  };

  const end = async () => {
    if (starting) {
      endWhenStarted = true;
      return;
    }
    if (view.state !== "listening") return;
    stopPolling();
    update({ level: 0, state: "processing" });
    const durationMs = deps.now() - startedAt;
    const { settings, customInstructions, applyDictionary, addTranscription } = deps.voice();
    try {
      const cloud = deps.forceCloud() || settings.cloudEnabled;
      const samples = await deps.stopRecording();
      const transcript = await deps.transcribe({
        samples,
        cloud,
        modelName: settings.modelName,
        language: settings.language,
      });
      let text = applyDictionary(transcript.text);
      if (cloud && customInstructions.trim() !== "") {
        try {
          text = await deps.cleanupTranscript(text, customInstructions);
        } catch (error) {
          console.warn("[VOICE] clean-up failed, keeping the transcript:", error);
        }
      }
      if (text.trim() === "") {
        console.warn("[VOICE] transcription was EMPTY — nothing to inject");
      } else {
        const inject = deps.injectHandler();
        const placed = inject ? await inject(text) : false;
        if (!placed) await deps.pasteText(text, settings.clipboardRestoreMs);
        addTranscription({
          text,
          at: deps.now(),
          durationMs,
          wordCount: wordCount(text),
          source: transcript.source,
        });
      }
    } catch (error) {
      console.error("[VOICE] pipeline error:", error);
      update({ error: messageOf(error) });
    } finally {
      update({ state: "idle" });
    }
  };

  return {
    begin,
    end,
    toggle: async () => {
      if (view.state === "listening") await end();
      else if (view.state === "idle") await begin();
    },
    pttPress: async (first) => {
      if (view.state === "listening") {
        if (deps.now() - startedAt > PTT_IGNORE_MS) await end();
      } else if (view.state === "idle") {
        first?.();
        await begin();
      }
    },
    view: () => view,
    dispose: () => {
      stopPolling();
    },
  };
}
