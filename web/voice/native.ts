// The host's voice commands.
import { invoke } from "../bridge";

export function startRecording(): Promise<void> {
  return invoke<void>("start_recording");
}

/** The recording as mono samples at 16,000 Hz. */
export async function stopRecording(): Promise<Float32Array> {
  return Float32Array.from(await invoke<number[]>("stop_recording"));
}

/** The input level now; 0 when it cannot be read. */
export async function readInputLevel(): Promise<number> {
  try {
    return await invoke<number>("current_level");
  } catch {
    return 0;
  }
}

export function modelPathFor(name: string): Promise<string> {
  return invoke<string>("model_path", { name });
}

/** Pastes into whatever window has the keyboard focus, and puts the clipboard back afterwards. */
export function pasteText(text: string, restoreDelayMs: number): Promise<void> {
  return invoke<void>("inject_text", { text, restoreDelayMs });
}

export function transcribeSamples(samples: Float32Array, modelPath: string, language: string | null): Promise<string> {
  return invoke<string>("transcribe_samples", {
    samples: Array.from(samples),
    modelPath,
    ...(language === null ? {} : { language }),
  });
}
