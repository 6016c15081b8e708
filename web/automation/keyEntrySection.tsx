// A stand-in for a cloud section with a key field, so that end-to-end tests can drive the
// dialog's question about an unsaved entry before the real sections exist.
import { useState } from "react";
import { SettingRow, SettingsSection, provideSettingsSection, useUnsavedEntry } from "../settings";

function KeyEntrySection() {
  const [key, setKey] = useState("");
  useUnsavedEntry("byok", key !== "");
  return (
    <SettingsSection title="BYOK">
      <SettingRow label="Key">
        <input aria-label="Key" data-test-key-entry value={key} onChange={(event) => setKey(event.target.value)} />
      </SettingRow>
    </SettingsSection>
  );
}

export function provideKeyEntrySection(): void {
  provideSettingsSection("byok", KeyEntrySection);
}
