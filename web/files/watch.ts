// Watching files and folders through the host's fs plugin: changes arrive as the event
// "korvel://fs-watch" carrying the watch's id, so each watch picks out its own.

import { invoke, listen } from "../bridge";

export const FS_WATCH_EVENT = "korvel://fs-watch";

export interface FsWatchEvent {
  rid: number;
  kind: string;
  paths: string[];
}

export interface WatchOptions {
  /** Changes within this many milliseconds arrive as one event. */
  delayMs?: number;
  recursive?: boolean;
}

/**
 * Watches `paths` and calls `onChange` at every change; answers the function that stops the
 * watch. Rejects, watching nothing, when the host refuses the watch.
 */
export async function watchPaths(
  paths: readonly string[],
  onChange: (event: FsWatchEvent) => void,
  options: WatchOptions = {},
): Promise<() => void> {
  // Listening starts first, so a change right after the watch starts is not lost; events that
  // arrive before the watch's id is known wait for it.
  let rid: number | null = null;
  const early: FsWatchEvent[] = [];
  const unlisten = await listen<FsWatchEvent>(FS_WATCH_EVENT, ({ payload }) => {
    if (rid === null) early.push(payload);
    else if (payload.rid === rid) onChange(payload);
  });
  try {
    rid = await invoke<number>("plugin:fs|watch", { paths: [...paths], options });
  } catch (error) {
    unlisten();
    throw error;
  }
  for (const event of early) if (event.rid === rid) onChange(event);
  const id = rid;
  let stopped = false;
  return () => {
    if (stopped) return;
    stopped = true;
    unlisten();
    invoke("plugin:fs|unwatch", { rid: id }).catch(() => {
      // The host ends a page's watches with the page; a watch already gone is no fault here.
    });
  };
}
