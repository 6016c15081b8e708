// The settings slice of the workspace store: the user's settings, recents and presets, each
// change written to the saved record at once.
import { applyTheme, isThemeName, themeOrDefault, type Theme } from "../theme";
import { newPresetId } from "./ids";
import { clampFontSize, clampTabSize } from "./settings";
import type { Preset, RecentWorkspace, Settings } from "../records/workspace";
import type { SliceContext } from "./sliceContext";

export interface SettingsSlice extends Settings {
  recents: RecentWorkspace[];
  presets: Preset[];

  setTheme(name: string): void;
  setShell(shell: string): void;
  setFontSize(size: number): void;
  setFontFamily(family: string): void;
  setTabSize(size: number): void;
  setWordWrap(on: boolean): void;
  setMinimap(on: boolean): void;
  setAutoUpdate(on: boolean): void;
  setNotifications(on: boolean): void;
  setNotifySound(on: boolean): void;
  setCheckpointRestore(on: boolean): void;
  theme(): Theme;
  savePreset(preset: Omit<Preset, "id">): void;
  deletePreset(presetId: string): void;
}

export interface SettingsStart {
  settings: Settings;
  recents: RecentWorkspace[];
  presets: Preset[];
}

export function createSettingsSlice(
  { set, get, record }: SliceContext<SettingsSlice>,
  start: SettingsStart,
): SettingsSlice {
  function setSetting<K extends keyof Settings>(key: K, value: Settings[K]): void {
    set({ [key]: value });
    record.saveSettings();
  }

  return {
    ...start.settings,
    recents: start.recents,
    presets: start.presets,

    setTheme(name) {
      if (!isThemeName(name)) return;
      applyTheme(themeOrDefault(name));
      setSetting("themeName", name);
    },
    setShell: (shell) => setSetting("shell", shell),
    setFontFamily: (family) => setSetting("fontFamily", family),
    setWordWrap: (on) => setSetting("wordWrap", on),
    setMinimap: (on) => setSetting("minimap", on),
    setAutoUpdate: (on) => setSetting("autoUpdate", on),
    setNotifications: (on) => setSetting("notifications", on),
    setNotifySound: (on) => setSetting("notifySound", on),
    setCheckpointRestore: (on) => setSetting("checkpointRestore", on),
    setFontSize(size) {
      const clamped = clampFontSize(size);
      if (clamped !== null) setSetting("fontSize", clamped);
    },
    setTabSize(size) {
      const clamped = clampTabSize(size);
      if (clamped !== null) setSetting("tabSize", clamped);
    },
    theme: () => themeOrDefault(get().themeName),

    savePreset(preset) {
      set({ presets: [...get().presets, { ...preset, id: newPresetId() }] });
      record.saveSettings();
    },

    deletePreset(presetId) {
      set({ presets: get().presets.filter((preset) => preset.id !== presetId) });
      record.saveSettings();
    },
  };
}
