// The shown panel's store, reached by the panel's parts without passing it down each level.
import { createContext, useContext } from "react";
import { useStore } from "zustand";
import type { PanelState, PanelStore } from "./panelStore";

export const PanelStoreContext = createContext<PanelStore | null>(null);

export function usePanelStore(): PanelStore {
  const store = useContext(PanelStoreContext);
  if (store === null) throw new Error("usePanel outside the worktrees panel");
  return store;
}

export function usePanel<T>(select: (state: PanelState) => T): T {
  return useStore(usePanelStore(), select);
}
