// "Platform Connection": whether this app is signed in to the cloud service, with the buttons
// that sign in through the browser and sign out, a pasted key checked against the service
// before it is kept, and a test of the connection that lists the account's projects. The
// pasted-key line raises the dialog's unsaved-input flag while it holds text, so closing asks
// before dropping it.
import { RefreshCw } from "lucide-react";
import { useEffect, useRef, useState } from "react";
import { setAuthToken, startSignIn, useSignedIn } from "../cloud";
import { platformApi, platformHost } from "../cloud/platformApi";
import { BUTTON_CLASS, FIELD_CLASS, SettingRow, SettingsSection } from "./blocks";
import { useUnsavedEntry } from "./unsavedEntry";

// A pasted key shorter than this is no key of the service's.
const MIN_KEY_LENGTH = 8;

const messageOf = (error: unknown) => (error instanceof Error ? error.message : String(error));

export function PlatformConnectionSection() {
  const signedIn = useSignedIn();
  const [manualKey, setManualKey] = useState("");
  const [checking, setChecking] = useState(false);
  const [testing, setTesting] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [projects, setProjects] = useState<string[] | null>(null);
  useUnsavedEntry("platform-manual-key", !signedIn && manualKey.trim() !== "");
  // Answers that arrive after the section closed are dropped.
  const shown = useRef(true);
  useEffect(() => {
    shown.current = true;
    return () => void (shown.current = false);
  }, []);

  const key = manualKey.trim();

  async function checkKey() {
    setError(null);
    setChecking(true);
    try {
      const listed = await platformApi.listProjects(key);
      setAuthToken(key);
      if (!shown.current) return;
      setProjects(listed.map((project) => project.name));
      setManualKey("");
    } catch (failure) {
      if (shown.current) setError(`Key rejected by ${platformHost} — ${messageOf(failure)}`);
    } finally {
      if (shown.current) setChecking(false);
    }
  }

  async function testConnection() {
    setError(null);
    setTesting(true);
    try {
      const listed = await platformApi.listProjects();
      if (shown.current) setProjects(listed.map((project) => project.name));
    } catch (failure) {
      if (!shown.current) return;
      setError(messageOf(failure));
      setProjects(null);
    } finally {
      if (shown.current) setTesting(false);
    }
  }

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
          <button
            type="button"
            className={BUTTON_CLASS}
            onClick={() => {
              setError(null);
              startSignIn().catch((failure: unknown) => {
                if (shown.current) setError(messageOf(failure));
              });
            }}
          >
            Connect to Korvel
          </button>
        )}
        <button
          type="button"
          className={`flex items-center gap-1.5 ${BUTTON_CLASS}`}
          disabled={!signedIn || testing}
          onClick={() => void testConnection()}
        >
          <RefreshCw size={12} className={testing ? "animate-spin" : undefined} aria-hidden="true" />
          Test connection
        </button>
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
          <button
            type="button"
            className={BUTTON_CLASS}
            disabled={key.length < MIN_KEY_LENGTH || checking}
            onClick={() => void checkKey()}
          >
            {checking ? "Checking…" : "Use key"}
          </button>
        </div>
      )}
      {error !== null && (
        <p data-platform-error className="text-xs text-danger">
          ⚠ {error}
        </p>
      )}
      {projects !== null && (
        <div data-platform-projects>
          <h4 className="text-[11px] font-semibold tracking-wide text-text-secondary uppercase">Projects</h4>
          {projects.length === 0 ? (
            <p className="mt-1 text-xs text-text-dim">No projects yet.</p>
          ) : (
            <ul className="mt-1 flex flex-col gap-0.5 text-xs text-text-primary">
              {projects.map((name, index) => (
                <li key={`${index}-${name}`}>• {name}</li>
              ))}
            </ul>
          )}
        </div>
      )}
    </SettingsSection>
  );
}
