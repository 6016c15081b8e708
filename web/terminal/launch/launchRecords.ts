// The agent-launch records of a pane in the web view's session storage: they survive a reload
// of the page, not a restart of the application.

export const ONE_SHOT_PREFIX = "korvel.oneshot.";
export const LAUNCH_LOG_PREFIX = "korvel.launchlog.";

export type LaunchPhase = "armed" | "waiting" | "skipped" | "wrote";

export interface LaunchLogEntry {
  phase: LaunchPhase;
  waited?: number;
  bytes?: number;
  cmd?: string;
  at: number;
}

export type RecordStorage = Pick<Storage, "getItem" | "setItem">;

function sessionStore(): RecordStorage | null {
  try {
    return globalThis.sessionStorage ?? null;
  } catch {
    return null;
  }
}

export class LaunchRecords {
  constructor(
    private readonly paneId: string,
    private readonly storage: RecordStorage | null = sessionStore(),
    private readonly clock: () => number = Date.now,
  ) {}

  oneShotTyped(): boolean {
    try {
      return this.storage?.getItem(ONE_SHOT_PREFIX + this.paneId) === "1";
    } catch {
      return false;
    }
  }

  markOneShotTyped(): void {
    try {
      this.storage?.setItem(ONE_SHOT_PREFIX + this.paneId, "1");
    } catch {
      // A full or unavailable session storage only loses the reload guard.
    }
  }

  log(phase: LaunchPhase, details: { waited?: number; bytes?: number; cmd?: string } = {}): void {
    const entry: LaunchLogEntry = { phase, ...details, at: this.clock() };
    if (entry.cmd !== undefined) entry.cmd = entry.cmd.slice(0, 60);
    try {
      this.storage?.setItem(LAUNCH_LOG_PREFIX + this.paneId, JSON.stringify(entry));
    } catch {
      // The log is for inspection only.
    }
  }
}
