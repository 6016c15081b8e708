// Process-wide registries keyed by pane id: the writers that type into a pane's terminal on the
// user's behalf, and the function that focuses a pane's terminal.

export type PaneWriter = (text: string) => void;
export type PaneFocuser = () => void;

const writers = new Map<string, Set<PaneWriter>>();
const focusers = new Map<string, PaneFocuser>();

export function registerPaneInput(paneId: string, writer: PaneWriter): () => void {
  let set = writers.get(paneId);
  if (!set) {
    set = new Set();
    writers.set(paneId, set);
  }
  set.add(writer);
  return () => {
    const current = writers.get(paneId);
    if (!current) return;
    current.delete(writer);
    if (current.size === 0) writers.delete(paneId);
  };
}

/** Types `text` into the pane's terminal; false when the pane has no terminal to take it. */
export function sendPaneInput(paneId: string, text: string): boolean {
  const set = writers.get(paneId);
  if (!set || set.size === 0) return false;
  for (const writer of [...set]) writer(text);
  return true;
}

export function registerPaneFocus(paneId: string, focus: PaneFocuser): () => void {
  focusers.set(paneId, focus);
  return () => {
    if (focusers.get(paneId) === focus) focusers.delete(paneId);
  };
}

export function focusPaneTerminal(paneId: string): boolean {
  const focus = focusers.get(paneId);
  if (!focus) return false;
  focus();
  return true;
}
