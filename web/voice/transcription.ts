// Turning a recording into text: the cloud service's transcription relay (the path in use), the
// local model otherwise, and the clean-up of a transcript by a language model.
import { voiceConfig } from "./config";
import { modelPathFor, transcribeSamples } from "./native";
import { encodeWav } from "./wav";

export const NOT_CONNECTED = "Not connected to Korvel.";
const CLEANUP_MODEL = "llama-3.3-70b-versatile";

export interface TranscribeRequest {
  samples: Float32Array;
  cloud: boolean;
  modelName: string;
  language: string;
}

export interface Transcript {
  text: string;
  source: "Cloud" | "Local";
}

function baseAddress(): string {
  return voiceConfig().platformUrl.replace(/\/$/, "");
}

// The sign-in token leaves the page only over https, or to this machine's loopback address,
// where the tests' fake service runs.
export function mayCarryToken(base: string): boolean {
  let url: URL;
  try {
    url = new URL(base);
  } catch {
    return false;
  }
  if (url.protocol === "https:") return true;
  return url.protocol === "http:" && (url.hostname === "127.0.0.1" || url.hostname === "[::1]");
}

function tokenFor(base: string): string {
  const token = voiceConfig().getAuthToken();
  if (!token) throw new Error(NOT_CONNECTED);
  if (!mayCarryToken(base))
    throw new Error(`Not sending the sign-in to ${base || "an empty address"}: the cloud service must use https.`);
  return token;
}

export async function transcribeCloud(samples: Float32Array, language: string | null): Promise<string> {
  const base = baseAddress();
  const token = tokenFor(base);
  const form = new FormData();
  form.append("provider", "groq");
  form.append("model", "whisper-large-v3-turbo");
  form.append("file", new Blob([encodeWav(samples)], { type: "audio/wav" }), "audio.wav");
  if (language !== null) form.append("language", language);
  let response: Response;
  try {
    response = await fetch(`${base}/api/proxy/transcribe`, {
      method: "POST",
      headers: { Authorization: `Bearer ${token}` },
      body: form,
    });
  } catch (error) {
    console.error("[VOICE] transcribe fetch failed:", error);
    const message = error instanceof Error ? error.message : String(error);
    throw new Error(`Can't reach ${base} to transcribe (${message}). Check your connection and try again.`, {
      cause: error,
    });
  }
  if (response.status === 403) throw new Error("Cloud transcription not allowed for this account (403).");
  if (!response.ok) throw new Error(`Cloud transcription failed (${response.status}).`);
  const answer = (await response.json()) as { text?: unknown } | null;
  return typeof answer?.text === "string" ? answer.text : "";
}

export async function transcribe({ samples, cloud, modelName, language }: TranscribeRequest): Promise<Transcript> {
  const spoken = language === "auto" ? null : language;
  if (cloud) return { text: await transcribeCloud(samples, spoken), source: "Cloud" };
  const modelPath = await modelPathFor(modelName);
  return { text: await transcribeSamples(samples, modelPath, spoken), source: "Local" };
}

/** The text as the model rewrote it by the instructions; the text itself when there is nothing better. */
export async function cleanupTranscript(text: string, instructions: string): Promise<string> {
  const base = baseAddress();
  const token = voiceConfig().getAuthToken();
  if (!token || !mayCarryToken(base)) return text;
  const response = await fetch(`${base}/api/proxy`, {
    method: "POST",
    headers: { "Content-Type": "application/json", Authorization: `Bearer ${token}` },
    body: JSON.stringify({
      provider: "groq",
      model: CLEANUP_MODEL,
      payload: {
        model: CLEANUP_MODEL,
        messages: [
          { role: "system", content: instructions },
          { role: "user", content: text },
        ],
      },
    }),
  });
  if (!response.ok) return text;
  const answer = (await response.json()) as { choices?: { message?: { content?: unknown } }[] } | null;
  const content = answer?.choices?.[0]?.message?.content;
  return typeof content === "string" && content.trim() !== "" ? content.trim() : text;
}
