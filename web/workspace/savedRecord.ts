// The workspace's one saved record, under "korvel.settings": the settings, recents and presets
// as the store holds them, and the tabs as they were last saved on the workspace view. Every
// slice of the store writes through here, so the record keeps one shape and one key order.
import { isRecord, readPersisted, storageKey, writePersisted } from "../storage/persistence";
import { describeTab } from "./tabs";
import type { RestoredWorkspace } from "./restore";
import type {
  Preset,
  RecentWorkspace,
  SessionTab,
  Settings,
  Tab,
  WorkspaceSettings,
  WorkspaceView,
} from "../records/workspace";

export const SETTINGS_KEY = storageKey("settings");

/** What the record is written from: the store's state as far as the record holds it. */
export interface RecordedState extends Settings {
  recents: RecentWorkspace[];
  presets: Preset[];
  view: WorkspaceView;
  tabs: Tab[];
  activeTabId: string;
}

export interface SavedRecord {
  /** Writes the record with the settings as they are now and the tabs as last saved. */
  saveSettings(): void;
  /** Takes the tabs as they are now, then writes the record; only while the workspace is shown. */
  saveSession(): void;
  /** The record's last session is dropped at the next write (the workspace was closed). */
  dropLastSession(): void;
  /** The last session is dropped when it is bound to the project. */
  forgetSessionOf(projectId: string): void;
}

/** The record as stored, or an empty one when there is none or it is not an object. */
export function readSavedRecord(): Record<string, unknown> {
  return readPersisted<Record<string, unknown>>(SETTINGS_KEY, (value) => (isRecord(value) ? value : null), {});
}

export function createSavedRecord(get: () => RecordedState, restored: RestoredWorkspace): SavedRecord {
  // What the record says of the tabs until the next session save.
  let lastSession: SessionTab | Record<string, unknown> | null = restored.lastSession;
  let lastTabs: SessionTab[] = restored.restored ? restored.tabs.map(describeTab) : [];
  let lastActiveTab = restored.restored ? restored.activeIndex : 0;

  function saveSettings(): void {
    const state = get();
    const record: WorkspaceSettings = {
      themeName: state.themeName,
      shell: state.shell,
      fontSize: state.fontSize,
      fontFamily: state.fontFamily,
      tabSize: state.tabSize,
      wordWrap: state.wordWrap,
      minimap: state.minimap,
      autoUpdate: state.autoUpdate,
      recents: state.recents,
      presets: state.presets,
      notifications: state.notifications,
      notifySound: state.notifySound,
      checkpointRestore: state.checkpointRestore,
      lastSession: lastSession as SessionTab | null,
      lastTabs,
      lastActiveTab,
    };
    writePersisted(SETTINGS_KEY, record);
  }

  // Written only while the workspace is shown, so the home screen never clobbers the tabs.
  function saveSession(): void {
    const state = get();
    if (state.view !== "workspace") return;
    const position = Math.max(
      0,
      state.tabs.findIndex((tab) => tab.id === state.activeTabId),
    );
    lastTabs = state.tabs.map(describeTab);
    lastSession = lastTabs[position] ?? null;
    lastActiveTab = position;
    saveSettings();
  }

  return {
    saveSettings,
    saveSession,
    dropLastSession() {
      lastSession = null;
    },
    forgetSessionOf(projectId) {
      if (isRecord(lastSession) && lastSession.projectId === projectId) lastSession = null;
    },
  };
}
