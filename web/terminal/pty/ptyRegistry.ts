// The live terminal sessions of the page, all killed when the page unloads, so a reload leaves
// no shell behind.

export interface Killable {
  /** May answer with a promise; its outcome is not awaited. */
  kill(): unknown;
}

const live = new Set<Killable>();
let unloadHooked = false;

export function registerPty(handle: Killable): () => void {
  if (!unloadHooked && typeof window !== "undefined") {
    unloadHooked = true;
    window.addEventListener("beforeunload", killAllPtys);
  }
  live.add(handle);
  return () => {
    live.delete(handle);
  };
}

export function killAllPtys(): void {
  for (const handle of [...live]) {
    try {
      void Promise.resolve(handle.kill()).catch(() => {});
    } catch {
      // One session that cannot be killed must not keep the others alive.
    }
  }
  live.clear();
}

export function livePtyCount(): number {
  return live.size;
}
