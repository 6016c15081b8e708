// The user's settings: defaults, ranges and the checks that both the setters and the restore
// at start apply, so a damaged saved value never reaches the terminal or the editor.
import { DEFAULT_THEME_NAME, isThemeName } from "../theme";
import type { Settings } from "../records/workspace";

export type Platform = "windows" | "mac" | "linux";

export interface ShellOption {
  // The setting's value, which the terminal's shell profile knows by that name.
  readonly value: string;
  readonly label: string;
}

// The shells each platform offers, the first being the default.
const SHELLS: Record<Platform, readonly ShellOption[]> = {
  windows: [
    { value: "powershell.exe", label: "PowerShell" },
    { value: "cmd.exe", label: "Command Prompt" },
    { value: "wsl.exe", label: "WSL" },
  ],
  mac: [{ value: "zsh", label: "zsh" }],
  linux: [
    { value: "bash", label: "bash" },
    { value: "zsh", label: "zsh" },
  ],
};

export function detectPlatform(name: string | undefined = globalThis.navigator?.platform): Platform {
  const upper = (name ?? "").toUpperCase();
  if (upper.includes("MAC")) return "mac";
  if (upper.includes("WIN")) return "windows";
  return "linux";
}

export function shellOptions(platform: Platform = detectPlatform()): readonly ShellOption[] {
  return SHELLS[platform];
}

function defaultShell(platform: Platform = detectPlatform()): string {
  return (SHELLS[platform][0] as ShellOption).value;
}

export const FONT_SIZE_RANGE = { min: 8, max: 32 } as const;
export const TAB_SIZE_RANGE = { min: 1, max: 8 } as const;

function defaultSettings(platform: Platform = detectPlatform()): Settings {
  return {
    themeName: DEFAULT_THEME_NAME,
    shell: defaultShell(platform),
    fontSize: 14,
    fontFamily: '"JetBrains Mono", monospace',
    tabSize: 2,
    wordWrap: true,
    minimap: false,
    autoUpdate: true,
    notifications: true,
    notifySound: true,
    checkpointRestore: false,
  };
}

// A finite number clamped to the range, or null for anything that is not a number.
function clampNumber(value: unknown, range: { min: number; max: number }): number | null {
  if (typeof value !== "number" || !Number.isFinite(value)) return null;
  return Math.min(range.max, Math.max(range.min, value));
}

export function clampFontSize(value: unknown): number | null {
  return clampNumber(value, FONT_SIZE_RANGE);
}

export function clampTabSize(value: unknown): number | null {
  return clampNumber(value, TAB_SIZE_RANGE);
}

const BOOLEAN_KEYS = [
  "wordWrap",
  "minimap",
  "autoUpdate",
  "notifications",
  "notifySound",
  "checkpointRestore",
] as const;

// Each saved setting by the rules of its setter; a missing or ill-typed value gives the default.
export function restoreSettings(saved: Record<string, unknown>, platform: Platform = detectPlatform()): Settings {
  const settings = defaultSettings(platform);
  if (isThemeName(saved.themeName)) settings.themeName = saved.themeName;
  // A shell of another platform, or anything else, reads as this platform's default.
  if (typeof saved.shell === "string" && shellOptions(platform).some((option) => option.value === saved.shell))
    settings.shell = saved.shell;
  settings.fontSize = clampFontSize(saved.fontSize) ?? settings.fontSize;
  settings.tabSize = clampTabSize(saved.tabSize) ?? settings.tabSize;
  if (typeof saved.fontFamily === "string") settings.fontFamily = saved.fontFamily;
  for (const key of BOOLEAN_KEYS) {
    const value = saved[key];
    if (typeof value === "boolean") settings[key] = value;
  }
  return settings;
}
