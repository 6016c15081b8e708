// The models the assistant offers, in the order the user sees them, and the stored choice.

export type Provider = "orlund" | "anthropic" | "openai" | "google" | "groq" | "openrouter";

export interface ModelOption {
  provider: Provider;
  id: string;
  label: string;
}

export const ASSISTANT_MODELS: readonly ModelOption[] = [
  { provider: "orlund", id: "orlund", label: "Orlund 27B (free)" },
  { provider: "anthropic", id: "claude-fable-5-1", label: "Claude Fable 5.1" },
  { provider: "anthropic", id: "claude-opus-4-8", label: "Claude Opus 4.8" },
  { provider: "anthropic", id: "claude-sonnet-4-6", label: "Claude Sonnet 4.6" },
  { provider: "anthropic", id: "claude-haiku-4-5-20251001", label: "Claude Haiku 4.5" },
  { provider: "openai", id: "gpt-4o", label: "GPT-4o" },
  { provider: "openai", id: "gpt-4o-mini", label: "GPT-4o mini" },
  { provider: "google", id: "gemini-3.1-pro", label: "Gemini 3.1 Pro" },
  { provider: "google", id: "gemini-3.5-flash", label: "Gemini 3.5 Flash" },
  { provider: "google", id: "gemini-3-flash", label: "Gemini 3 Flash" },
  { provider: "google", id: "gemini-3.1-flash-lite", label: "Gemini 3.1 Flash Lite" },
  { provider: "groq", id: "llama-3.3-70b-versatile", label: "Llama 3.3 70B (Groq)" },
  { provider: "groq", id: "llama-3.1-8b-instant", label: "Llama 3.1 8B (Groq)" },
  { provider: "openrouter", id: "deepseek/deepseek-chat", label: "DeepSeek V3 (OpenRouter)" },
  { provider: "openrouter", id: "deepseek/deepseek-r1", label: "DeepSeek R1 (OpenRouter)" },
  { provider: "openrouter", id: "moonshotai/kimi-k2", label: "Kimi K2 (OpenRouter)" },
  { provider: "openrouter", id: "anthropic/claude-sonnet-4.6", label: "Claude Sonnet 4.6 (OpenRouter)" },
  { provider: "openrouter", id: "openai/gpt-5.1", label: "GPT-5.1 (OpenRouter)" },
];

export const MODEL_STORAGE_KEY = "korvel.assistant.model";
export const DEFAULT_MODEL_ID = "claude-sonnet-4-6";

/** The entry of a stored id; an unknown or missing id gives the default, failing that the first. */
export function resolveModel(id: string | null): ModelOption {
  return (
    ASSISTANT_MODELS.find((model) => model.id === id) ??
    ASSISTANT_MODELS.find((model) => model.id === DEFAULT_MODEL_ID) ??
    ASSISTANT_MODELS[0]!
  );
}
