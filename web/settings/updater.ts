// The host's updater, application and process plugins as the update banner and the Updates
// section use them, and the unsaved-tabs question asked before anything is installed.
import { invoke } from "../bridge";
import { useEditorStore } from "../editor/editorStore";
import { askConfirm } from "../bridge/askConfirm";
import { confirmUnsavedBeforeUpdate, dirtyTabNames } from "../frame/confirmations";
import { isRecord } from "../storage/persistence";

export interface AvailableUpdate {
  version: string;
  currentVersion: string;
  date: string;
  body: string;
  // Downloads the package, has its signature checked and installs it; rejects on any failure.
  downloadAndInstall(): Promise<void>;
}

function text(value: unknown): string {
  return typeof value === "string" ? value : "";
}

// An update, or null when the feed has none; rejects when the feed cannot be asked or the build
// has no update configuration.
export async function checkForUpdate(): Promise<AvailableUpdate | null> {
  const answer = await invoke<unknown>("plugin:updater|check");
  if (answer === null || answer === undefined) return null;
  if (!isRecord(answer) || typeof answer.version !== "string" || answer.version === "") {
    throw new Error("the updater's answer is not an update");
  }
  const version = answer.version;
  return {
    version,
    currentVersion: text(answer.currentVersion),
    date: text(answer.date),
    body: text(answer.body),
    downloadAndInstall: async () => {
      await invoke<null>("plugin:updater|download_and_install", { version });
    },
  };
}

export async function relaunch(): Promise<void> {
  await invoke<null>("plugin:process|restart");
}

export function getVersion(): Promise<string> {
  return invoke<string>("plugin:app|version");
}

// Installing closes the app: every unsaved editor tab is asked about first, again on each try.
export function confirmBeforeUpdate(): Promise<boolean> {
  return confirmUnsavedBeforeUpdate({
    dirtyNames: () => dirtyTabNames(useEditorStore.getState().tabs),
    confirm: askConfirm,
  });
}

// The maker's web site, named where an update failed: a setting of the build.
export const WEBSITE_URL: string =
  (import.meta.env.VITE_KORVEL_WEBSITE_URL as string | undefined) || "https://korvel.space";
