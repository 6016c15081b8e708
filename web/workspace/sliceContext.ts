// What every slice of the workspace store is built with: the store's state as far as the slice
// reads it, the one saved record, and the helpers more than one slice changes tabs through.
import type { Tab } from "../records/workspace";
import type { SavedRecord } from "./savedRecord";

export interface SliceContext<S> {
  set(partial: Partial<S>): void;
  get(): S;
  record: SavedRecord;
  /** Replaces the tab by what `change` answers; false when there is no such tab or it answers null. */
  updateTab(tabId: string, change: (tab: Tab) => Tab | null): boolean;
  updateActiveTab(change: (tab: Tab) => Tab | null): boolean;
  /** Binds the project's task and agent stores in the background (see links.ts). */
  bindInBackground(projectId: string): void;
}
