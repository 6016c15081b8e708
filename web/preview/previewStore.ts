// The address the browser preview shows; `openPreview` is the one way to show one.
import { create } from "zustand";

export interface PreviewState {
  url: string | null;
  // Increased by every openPreview, so the frame can bring the preview forward.
  openTick: number;
  openPreview(url: string): void;
}

export const usePreviewStore = create<PreviewState>()((set, get) => ({
  url: null,
  openTick: 0,
  openPreview: (url) => set({ url, openTick: get().openTick + 1 }),
}));

export function openPreview(url: string): void {
  usePreviewStore.getState().openPreview(url);
}
