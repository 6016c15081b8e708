// Types the integration hook into a freshly started shell, retrying a few times, until the
// shell answers with its first marker. The session's marker nonce goes first into a file of the
// private temporary folder, which the hook reads and deletes. Timers and host calls are passed in.

import { joinPath } from "../../files/paths";
import { integrationScriptFileName, nonceFileName } from "./shellIntegration";
import { shellProfile } from "./shellProfile";

const FIRST_ATTEMPT_MS = 300;
const CHECK_INTERVAL_MS = 300;
/** Checks at which the hook is typed again (1,800 ms and 4,500 ms after set-up). */
const RETRY_CHECKS: readonly number[] = [6, 15];
const MAX_ATTEMPTS = 3;
const MAX_CHECKS = 20;

export interface InstallerTimers {
  setTimeout(run: () => void, ms: number): unknown;
  clearTimeout(handle: unknown): void;
  setInterval(run: () => void, ms: number): unknown;
  clearInterval(handle: unknown): void;
}

export interface IntegrationInstallerOptions {
  shell: string;
  paneId: string;
  /** The session's marker nonce, handed to the hook through its file. */
  nonce: string;
  /** Writes to the pane's shell; a failure is ignored (the next attempt may succeed). */
  write(text: string): unknown;
  hasSeenMarkers(): boolean;
  /** The host's private temporary folder. */
  tempFolder(): Promise<string>;
  /** Creates a new file; fails when the path already exists. */
  createNewTextFile(path: string, text: string): Promise<void>;
  removeFile(path: string): Promise<void>;
  timers?: InstallerTimers;
}

export interface IntegrationInstallation {
  readonly attempts: number;
  /** The hook's script file, once written (PowerShell). */
  readonly scriptPath: string | null;
  /** The nonce's file, once written; the hook deletes it as it reads it. */
  readonly noncePath: string | null;
  /** Stops the timers and deletes the script file. */
  dispose(): void;
}

const globalTimers: InstallerTimers = {
  setTimeout: (run, ms) => globalThis.setTimeout(run, ms),
  clearTimeout: (handle) => globalThis.clearTimeout(handle as ReturnType<typeof setTimeout>),
  setInterval: (run, ms) => globalThis.setInterval(run, ms),
  clearInterval: (handle) => globalThis.clearInterval(handle as ReturnType<typeof setInterval>),
};

export function installShellIntegration(options: IntegrationInstallerOptions): IntegrationInstallation {
  const { hook, installLine, runScriptFile } = shellProfile(options.shell);
  const timers = options.timers ?? globalTimers;
  let attempts = 0;
  let scriptPath: string | null = null;
  let noncePath: string | null = null;
  let disposed = false;
  if (hook === null || installLine === null) {
    return { attempts: 0, scriptPath: null, noncePath: null, dispose() {} };
  }

  const forgetNonceFile = () => {
    if (noncePath !== null) void options.removeFile(noncePath).catch(() => {});
    noncePath = null;
  };

  // Nothing is typed until the nonce's file exists. Without it the hook would mark every command
  // with no nonce, which the tracker never believes: the shell is left as it is, and its output is
  // shown whole once the hold gives up waiting for a marker.
  let line: string | null = null;
  void (async () => {
    try {
      const folder = await options.tempFolder();
      const path = joinPath(folder, nonceFileName(options.paneId));
      await options.createNewTextFile(path, `${options.nonce}\n`);
      noncePath = path;
      if (disposed) return forgetNonceFile();
      const script = hook(path);
      let typed = installLine(script);
      if (runScriptFile !== null) {
        try {
          const file = joinPath(folder, integrationScriptFileName(options.paneId));
          await options.createNewTextFile(file, script);
          scriptPath = file;
          if (disposed) return void options.removeFile(file).catch(() => {});
          typed = runScriptFile(file);
        } catch {
          // The install line is typed instead.
        }
      }
      line = typed;
    } catch (error) {
      console.warn("[integration] the marker nonce could not be handed to the shell of pane", options.paneId, error);
    }
  })();

  const done = () => options.hasSeenMarkers() || attempts >= MAX_ATTEMPTS;
  const attempt = () => {
    if (disposed || done() || line === null) return;
    attempts += 1;
    try {
      void Promise.resolve(options.write(`${line}\r`)).catch(() => {});
    } catch {
      // A failed write is ignored; the next attempt may get through.
    }
  };

  const first = timers.setTimeout(attempt, FIRST_ATTEMPT_MS);
  let checks = 0;
  let interval: unknown = timers.setInterval(() => {
    checks += 1;
    if (RETRY_CHECKS.includes(checks)) attempt();
    if (done() || checks >= MAX_CHECKS) {
      timers.clearInterval(interval);
      interval = null;
      // The hook deletes the file as it reads it; this is for a hook that never ran.
      if (options.hasSeenMarkers()) forgetNonceFile();
    }
  }, CHECK_INTERVAL_MS);

  return {
    get attempts() {
      return attempts;
    },
    get scriptPath() {
      return scriptPath;
    },
    get noncePath() {
      return noncePath;
    },
    dispose() {
      if (disposed) return;
      disposed = true;
      timers.clearTimeout(first);
      if (interval !== null) timers.clearInterval(interval);
      if (scriptPath !== null) void options.removeFile(scriptPath).catch(() => {});
      forgetNonceFile();
    },
  };
}
