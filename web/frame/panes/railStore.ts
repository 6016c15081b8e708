// The rail's panel: one value for the whole front end, in memory only.
import { create } from "zustand";

export type RailPanel = "blocks" | "browser" | "editor" | "assistant" | "prompts" | "memory" | "orlund";

interface RailState {
  panel: RailPanel;
  // The open counters of the editor and the preview that a rail has already acted on, kept
  // for the whole front end so that a rail mounted later does not act on an old open.
  editorTickSeen: number;
  previewTickSeen: number;
}

export const useRailStore = create<RailState>()(() => ({ panel: "blocks", editorTickSeen: 0, previewTickSeen: 0 }));

export function setRailPanel(panel: RailPanel): void {
  useRailStore.setState({ panel });
}

// The panel an open counter asks for, or null when this counter was already acted on.
export function followOpen(kind: "editor" | "preview", tick: number): RailPanel | null {
  const state = useRailStore.getState();
  const seen = kind === "editor" ? state.editorTickSeen : state.previewTickSeen;
  if (tick <= 0 || tick === seen) return null;
  useRailStore.setState(kind === "editor" ? { editorTickSeen: tick } : { previewTickSeen: tick });
  return kind === "editor" ? "editor" : "browser";
}
