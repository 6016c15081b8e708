// The strip under the title bar that offers a newer version found by the check at start (or
// when automatic updates are switched on). Nothing of it is kept: a dismissed banner returns at
// the next start.
import { useEffect, useState } from "react";
import { Download, X } from "lucide-react";
import { useWorkspaceStore } from "../workspace/store";
import { checkForUpdate, confirmBeforeUpdate, relaunch, type AvailableUpdate } from "./updater";

type InstallStatus = "idle" | "downloading" | "ready" | "error";

const CAPTIONS: Record<InstallStatus, string> = {
  idle: "Update and restart",
  error: "Update and restart",
  downloading: "Downloading…",
  ready: "Restart to update",
};

export function UpdateBanner() {
  const autoUpdate = useWorkspaceStore((state) => state.autoUpdate);
  const [offered, setOffered] = useState<AvailableUpdate | null>(null);
  const [status, setStatus] = useState<InstallStatus>("idle");
  const [dismissed, setDismissed] = useState(false);

  useEffect(() => {
    if (!autoUpdate) return;
    // An answer that arrives after automatic updates were switched off, or after the banner
    // went away, is dropped. Failures at this point are silent.
    let current = true;
    checkForUpdate().then(
      (update) => {
        if (current && update) setOffered(update);
      },
      () => {},
    );
    return () => {
      current = false;
    };
  }, [autoUpdate]);

  if (!offered || dismissed) return null;

  const onClick = async () => {
    // Asked again before the restart: tabs edited since the install would be lost by it.
    if (!(await confirmBeforeUpdate())) return;
    if (status === "ready") {
      await relaunch().catch(() => setStatus("error"));
      return;
    }
    setStatus("downloading");
    try {
      await offered.downloadAndInstall();
      setStatus("ready");
    } catch {
      setStatus("error");
    }
  };

  return (
    <div
      data-testid="update-banner"
      className="flex w-full items-center gap-2 border-b border-border bg-raised px-3 py-1.5 text-xs text-text-primary"
    >
      <Download size={13} aria-hidden="true" className="text-accent-orange" />
      <span>{`Korvel ${offered.version} is available.`}</span>
      <button
        type="button"
        disabled={status === "downloading"}
        onClick={() => void onClick()}
        className="qx-press rounded-md bg-accent-orange px-2 py-0.5 text-on-accent disabled:opacity-60"
      >
        {CAPTIONS[status]}
      </button>
      {status === "error" && <span className="text-danger">Update failed.</span>}
      <button
        type="button"
        aria-label="Dismiss"
        onClick={() => setDismissed(true)}
        className="qx-press ml-auto rounded p-0.5 text-text-secondary hover:text-text-primary"
      >
        <X size={13} aria-hidden="true" />
      </button>
    </div>
  );
}
