// The dialog's sections in the order of its list, and the body each one shows. The updater's
// section puts its own body in with `provideSettingsSection` when its module loads; until then
// it shows only its heading.
import type { ComponentType } from "react";
import { Bell, Cpu, KeyRound, Keyboard, Link2, Monitor, Palette, SquareTerminal, type LucideIcon } from "lucide-react";

export type SettingsSectionId =
  "platform" | "byok" | "shell" | "editor" | "theme" | "shortcuts" | "updates" | "workspace";

export interface SettingsSectionEntry {
  id: SettingsSectionId;
  label: string;
  icon: LucideIcon;
}

export const SETTINGS_SECTIONS: readonly SettingsSectionEntry[] = [
  { id: "platform", label: "Platform Connection", icon: Link2 },
  { id: "byok", label: "BYOK", icon: KeyRound },
  { id: "shell", label: "Shell", icon: SquareTerminal },
  { id: "editor", label: "Editor", icon: Cpu },
  { id: "theme", label: "Theme", icon: Palette },
  { id: "shortcuts", label: "Keyboard Shortcuts", icon: Keyboard },
  { id: "updates", label: "Updates", icon: Monitor },
  { id: "workspace", label: "Workspace", icon: Bell },
];

const bodies = new Map<SettingsSectionId, ComponentType>();

export function provideSettingsSection(id: SettingsSectionId, body: ComponentType): void {
  bodies.set(id, body);
}

export function sectionBody(id: SettingsSectionId): ComponentType | undefined {
  return bodies.get(id);
}
