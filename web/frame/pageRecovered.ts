// The note shown once by a page that the host loaded again after the previous page's process
// ended (a crash, out of memory, killed).

export const PAGE_RECOVERED_EVENT = "korvel://page-recovered";

export interface PageRecovered {
  cause: string;
  ended: string[];
}

export function readPageRecovered(payload: unknown): PageRecovered | null {
  if (typeof payload !== "object" || payload === null) return null;
  const { cause, ended } = payload as { cause?: unknown; ended?: unknown };
  if (typeof cause !== "string" || !Array.isArray(ended)) return null;
  return { cause, ended: ended.filter((line): line is string => typeof line === "string") };
}

export function pageRecoveredMessage({ cause, ended }: PageRecovered): string {
  const how = cause === "" ? "" : ` (it ${cause})`;
  const head = `The window's page stopped unexpectedly${how} and was reloaded.`;
  if (ended.length === 0) return `${head} No terminals were running.`;
  const which =
    ended.length === 1
      ? "The terminal that was running was ended"
      : `The ${ended.length} terminals that were running were ended`;
  return `${head} ${which}: ${ended.join("; ")}.`;
}
