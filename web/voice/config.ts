// How dictation reaches the cloud service and places its text; set once at start-up.

export interface VoiceConfig {
  platformUrl: string;
  getAuthToken(): string | null;
  forceCloud?: boolean;
  injectHandler?: (text: string) => boolean | Promise<boolean>;
}

let config: VoiceConfig = { platformUrl: "", getAuthToken: () => null };

export function configureVoice(next: VoiceConfig): void {
  config = next;
}

export function voiceConfig(): Readonly<VoiceConfig> {
  return config;
}
