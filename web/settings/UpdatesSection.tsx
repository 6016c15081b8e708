// The settings section "Updates": the running version, automatic updates, and a check and
// install on demand.
import { useEffect, useState } from "react";
import { RefreshCw } from "lucide-react";
import { useWorkspaceStore } from "../workspace/store";
import { SettingRow, SettingToggle, SettingsSection } from "./blocks";
import {
  WEBSITE_URL,
  checkForUpdate,
  confirmBeforeUpdate,
  getVersion,
  relaunch,
  type AvailableUpdate,
} from "./updater";

export function UpdatesSection() {
  const autoUpdate = useWorkspaceStore((state) => state.autoUpdate);
  const [message, setMessage] = useState<string | null>(null);
  const [checking, setChecking] = useState(false);
  const [found, setFound] = useState<AvailableUpdate | null>(null);
  const [installing, setInstalling] = useState(false);
  const [version, setVersion] = useState("");

  useEffect(() => {
    let current = true;
    getVersion().then(
      (text) => current && setVersion(text),
      () => {},
    );
    return () => {
      current = false;
    };
  }, []);

  const checkNow = async () => {
    setChecking(true);
    setMessage(null);
    setFound(null);
    try {
      const update = await checkForUpdate();
      setFound(update);
      setMessage(update ? `Update available: ${update.version}` : "You're on the latest version.");
    } catch {
      setMessage("Updater unavailable in this build (release-signed builds only).");
    } finally {
      setChecking(false);
    }
  };

  const install = async () => {
    if (!found || !(await confirmBeforeUpdate())) return;
    setInstalling(true);
    setMessage("Downloading update…");
    try {
      await found.downloadAndInstall();
      await relaunch();
    } catch {
      setMessage(`Update failed. Try again, or download the installer from ${WEBSITE_URL}.`);
      setInstalling(false);
    }
  };

  return (
    <SettingsSection title="Updates" subtitle="Keep Korvel up to date automatically.">
      <SettingRow label="Current version">
        <span data-testid="current-version" className="text-xs text-text-primary">
          {version || "—"}
        </span>
      </SettingRow>
      <SettingToggle
        label="Automatic updates"
        value={autoUpdate}
        onChange={(on) => useWorkspaceStore.getState().setAutoUpdate(on)}
      />
      <div className="flex items-center gap-2">
        <button
          type="button"
          disabled={checking}
          onClick={() => void checkNow()}
          className="qx-press flex items-center gap-1.5 rounded-md border border-border px-3 py-1 text-xs text-text-primary disabled:opacity-60"
        >
          <RefreshCw size={12} aria-hidden="true" className={checking ? "animate-spin" : ""} />
          Check now
        </button>
        {found && (
          <button
            type="button"
            disabled={installing}
            onClick={() => void install()}
            className="qx-press rounded-md bg-accent-orange px-3 py-1 text-xs text-on-accent disabled:opacity-60"
          >
            {installing ? "Installing…" : "Install and restart"}
          </button>
        )}
      </div>
      {message !== null && (
        <p data-testid="updates-message" className="text-xs text-text-secondary">
          {message}
        </p>
      )}
    </SettingsSection>
  );
}
