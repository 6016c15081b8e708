// Test support: a workspace store over an in-memory local storage holding a given record.
import { SETTINGS_KEY } from "./savedRecord";
import { createWorkspaceStore, type WorkspaceStore } from "./store";
import type { Platform } from "./settings";
import type { AgentConfig, Pane, Tab } from "../records/workspace";

class MemoryStorage {
  readonly values = new Map<string, string>();
  readonly writes: string[] = [];
  getItem(key: string): string | null {
    return this.values.get(key) ?? null;
  }
  setItem(key: string, value: string): void {
    this.writes.push(key);
    this.values.set(key, String(value));
  }
  removeItem(key: string): void {
    this.values.delete(key);
  }
}

export interface TestStore {
  store: WorkspaceStore;
  // The record last written under "korvel.settings", parsed; undefined while nothing was written.
  saved(): Record<string, unknown> | undefined;
  savedText(): string | undefined;
}

export function testStore(record?: unknown, platform: Platform = "linux"): TestStore {
  const storage = new MemoryStorage();
  if (record !== undefined) storage.setItem(SETTINGS_KEY, typeof record === "string" ? record : JSON.stringify(record));
  (globalThis as { localStorage?: unknown }).localStorage = storage;
  storage.writes.length = 0;
  const store = createWorkspaceStore({ platform });
  const savedText = () =>
    storage.writes.includes(SETTINGS_KEY) ? (storage.getItem(SETTINGS_KEY) ?? undefined) : undefined;
  return {
    store,
    savedText,
    saved: () => {
      const text = savedText();
      return text === undefined ? undefined : (JSON.parse(text) as Record<string, unknown>);
    },
  };
}

export const agent = (name: string, extra: Partial<AgentConfig> = {}): AgentConfig => ({
  name,
  cliCommand: `${name} --go`,
  ...extra,
});

// The active tab, with each pane reduced to what placement tables compare.
export function activeTabShape(store: WorkspaceStore) {
  const tab: Tab = store.getState().activeTab();
  return {
    layoutId: tab.layoutId,
    panes: tab.panes.map(
      (pane: Pane) => pane.agentConfig?.name ?? (pane.kind && pane.kind !== "terminal" ? pane.kind : "-"),
    ),
    active: tab.panes.findIndex((pane) => pane.id === tab.activePaneId),
  };
}
