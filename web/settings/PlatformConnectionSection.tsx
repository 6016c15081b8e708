// "Platform Connection": whether this app is signed in to the cloud service, with the buttons
// that sign in through the browser and sign out. The pasted-key line raises the dialog's
// unsaved-input flag while it holds text, so closing asks before dropping it.
import { useState } from "react";
import { setAuthToken, startSignIn, useSignedIn } from "../cloud";
import { FIELD_CLASS, SettingRow, SettingsSection } from "./blocks";
import { useUnsavedEntry } from "./unsavedEntry";

const BUTTON_CLASS =
  "qx-press rounded-md border border-border px-3 py-1 text-xs text-text-primary hover:border-accent-orange";

export function PlatformConnectionSection() {
  const signedIn = useSignedIn();
  const [manualKey, setManualKey] = useState("");
  useUnsavedEntry("platform-manual-key", !signedIn && manualKey.trim() !== "");

  return (
    <SettingsSection title="Platform Connection" subtitle="Connect this app to your Korvel account.">
      <SettingRow label="Connection">
        <span
          data-connection-state
          className="text-xs"
          style={{ color: signedIn ? "var(--qx-success)" : "var(--qx-text-secondary)" }}
        >
          {signedIn ? "Connected" : "Not connected"}
        </span>
      </SettingRow>
      <div className="flex items-center gap-2">
        {signedIn ? (
          <button type="button" className={BUTTON_CLASS} onClick={() => setAuthToken(null)}>
            Disconnect
          </button>
        ) : (
          <button type="button" className={BUTTON_CLASS} onClick={() => void startSignIn()}>
            Connect to Korvel
          </button>
        )}
      </div>
      {!signedIn && (
        <div className="flex items-center gap-2">
          <input
            type="password"
            aria-label="API key"
            placeholder="…or paste an API key"
            autoComplete="off"
            value={manualKey}
            onChange={(event) => setManualKey(event.target.value)}
            className={`w-[20rem] ${FIELD_CLASS}`}
          />
        </div>
      )}
    </SettingsSection>
  );
}
