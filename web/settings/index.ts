// What other features build their settings sections from, and how they put them in the dialog.
export { NumberField, SettingRow, SettingToggle, SettingsSection } from "./blocks";
export { useUnsavedEntry } from "./unsavedEntry";
export { provideSettingsSection, type SettingsSectionId } from "./sectionTable";
