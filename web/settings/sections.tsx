// The sections this dialog owns. Every control reads and writes the workspace store, whose
// setters clamp, store and persist; the dialog keeps no setting of its own.
import { ThemeGrid } from "../frame/ThemeGrid";
import { useWorkspaceStore } from "../workspace/store";
import { FONT_SIZE_RANGE, TAB_SIZE_RANGE, detectPlatform, shellOptions } from "../workspace/settings";
import { SelectField } from "../forms/SelectField";
import { FIELD_CLASS, NumberField, SettingRow, SettingToggle, SettingsSection } from "./blocks";
import { shortcutRows } from "./shortcutRows";

export function ShellSection() {
  const shell = useWorkspaceStore((state) => state.shell);
  const fontSize = useWorkspaceStore((state) => state.fontSize);
  const fontFamily = useWorkspaceStore((state) => state.fontFamily);
  const store = useWorkspaceStore.getState;
  return (
    <SettingsSection title="Shell" subtitle="Default shell new terminals spawn.">
      <SettingRow label="Default shell">
        <SelectField
          aria-label="Default shell"
          value={shell}
          onChange={(event) => store().setShell(event.target.value)}
        >
          {shellOptions().map((option) => (
            <option key={option.value} value={option.value}>
              {option.label}
            </option>
          ))}
        </SelectField>
      </SettingRow>
      <SettingRow label="Font size">
        <NumberField
          label="Font size"
          value={fontSize}
          {...FONT_SIZE_RANGE}
          onCommit={(size) => store().setFontSize(size)}
        />
      </SettingRow>
      <SettingRow label="Font family">
        <input
          type="text"
          aria-label="Font family"
          value={fontFamily}
          onChange={(event) => store().setFontFamily(event.target.value)}
          className={`w-[16rem] ${FIELD_CLASS}`}
        />
      </SettingRow>
    </SettingsSection>
  );
}

export function EditorSection() {
  const tabSize = useWorkspaceStore((state) => state.tabSize);
  const wordWrap = useWorkspaceStore((state) => state.wordWrap);
  const minimap = useWorkspaceStore((state) => state.minimap);
  const store = useWorkspaceStore.getState;
  return (
    <SettingsSection title="Editor" subtitle="Code editor preferences.">
      <SettingRow label="Tab size">
        <NumberField
          label="Tab size"
          value={tabSize}
          {...TAB_SIZE_RANGE}
          onCommit={(size) => store().setTabSize(size)}
        />
      </SettingRow>
      <SettingToggle label="Word wrap" value={wordWrap} onChange={(on) => store().setWordWrap(on)} />
      <SettingToggle label="Minimap" value={minimap} onChange={(on) => store().setMinimap(on)} />
    </SettingsSection>
  );
}

export function ThemeSection() {
  return (
    <SettingsSection title="Theme" subtitle="Applies to UI chrome, terminal palette, and editor.">
      <ThemeGrid />
    </SettingsSection>
  );
}

export function ShortcutsSection() {
  const rows = shortcutRows(detectPlatform() === "mac");
  return (
    <SettingsSection title="Keyboard Shortcuts">
      <div className="grid grid-cols-2 gap-2">
        {rows.map((row) => (
          <div
            key={row.description}
            data-shortcut={row.keys}
            className="flex items-center justify-between gap-3 rounded-lg border border-border bg-surface px-3 py-2"
          >
            <span className="text-xs text-text-primary">{row.description}</span>
            <kbd className="shrink-0 rounded border border-border bg-raised px-1.5 py-0.5 font-mono text-[11px] text-text-secondary">
              {row.keys}
            </kbd>
          </div>
        ))}
      </div>
    </SettingsSection>
  );
}

function Note({ children }: { children: string }) {
  return <p className="text-[11px] leading-relaxed text-text-dim">{children}</p>;
}

export function WorkspaceSection() {
  const notifications = useWorkspaceStore((state) => state.notifications);
  const notifySound = useWorkspaceStore((state) => state.notifySound);
  const checkpointRestore = useWorkspaceStore((state) => state.checkpointRestore);
  const store = useWorkspaceStore.getState;
  return (
    <SettingsSection title="Workspace" subtitle="How the app gets your attention, and what it is allowed to undo.">
      <SettingToggle
        label="Notify me when an agent needs input or finishes"
        value={notifications}
        onChange={(on) => store().setNotifications(on)}
      />
      <SettingToggle
        label="Play a sound with the notification"
        value={notifySound}
        onChange={(on) => store().setNotifySound(on)}
      />
      <Note>
        You are only notified about a pane you are not looking at. The notification names the agent and the tab, never
        the command or its output.
      </Note>
      <SettingToggle
        label="Checkpoint restore"
        value={checkpointRestore}
        onChange={(on) => store().setCheckpointRestore(on)}
      />
      <Note>
        Restore rewrites an isolated worktree back to a checkpoint. It takes a safety snapshot first, but it is still a
        rewrite: leave this off unless you want the Restore button live in the Worktrees panel.
      </Note>
    </SettingsSection>
  );
}
