// The settings window: the list of sections at the left, the chosen one at the right. It takes
// the keyboard focus while open, so keys meant for it never reach a terminal, and gives the
// focus back to where it was when it closes.
import { useCallback, useEffect, useLayoutEffect, useRef, useState, type ComponentType, type RefObject } from "react";
import cognitioUrl from "../art/cognitio.svg";
import { AccentArtwork } from "../art/AccentArtwork";
import { askConfirm } from "../bridge/askConfirm";
import { mayClose } from "./closeRule";
import { SettingsSection } from "./blocks";
import { PlatformConnectionSection } from "./PlatformConnectionSection";
import { ProviderKeysSection } from "./ProviderKeysSection";
import { UpdatesSection } from "./UpdatesSection";
import { EditorSection, ShellSection, ShortcutsSection, ThemeSection, WorkspaceSection } from "./sections";
import { SETTINGS_SECTIONS, sectionBody, type SettingsSectionEntry, type SettingsSectionId } from "./sectionTable";
import { UnsavedEntryContext } from "./unsavedEntry";

const OWN_BODIES: Partial<Record<SettingsSectionId, ComponentType>> = {
  platform: PlatformConnectionSection,
  byok: ProviderKeysSection,
  shell: ShellSection,
  editor: EditorSection,
  theme: ThemeSection,
  shortcuts: ShortcutsSection,
  updates: UpdatesSection,
  workspace: WorkspaceSection,
};

function SectionBody({ section }: { section: SettingsSectionEntry }) {
  const Body = OWN_BODIES[section.id] ?? sectionBody(section.id);
  return Body ? <Body /> : <SettingsSection title={section.label} />;
}

// Focus moves into the dialog as it opens and back to the element that had it once it closes.
function useFocusWhileOpen(panel: RefObject<HTMLElement | null>): void {
  useLayoutEffect(() => {
    const before = document.activeElement;
    panel.current?.focus({ preventScroll: true });
    return () => {
      if (before instanceof HTMLElement && before.isConnected) before.focus({ preventScroll: true });
    };
  }, [panel]);
}

export function SettingsDialog({ onClose }: { onClose(): void }) {
  const [shown, setShown] = useState<SettingsSectionId>(SETTINGS_SECTIONS[0]?.id ?? "shell");
  const unsaved = useRef(new Set<string>());
  const asking = useRef(false);
  const latestClose = useRef(onClose);
  latestClose.current = onClose;
  const panel = useRef<HTMLDivElement | null>(null);
  useFocusWhileOpen(panel);

  const report = useCallback((key: string, dirty: boolean) => {
    if (dirty) unsaved.current.add(key);
    else unsaved.current.delete(key);
  }, []);

  // One question at a time: a second Escape while the box is up does not ask again.
  const requestClose = useCallback(async () => {
    if (asking.current) return;
    asking.current = true;
    try {
      if (await mayClose(unsaved.current, askConfirm)) latestClose.current();
    } finally {
      asking.current = false;
    }
  }, []);

  // Escape anywhere closes, taken in the capture phase before any other handler (a terminal's
  // program would stop on it).
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== "Escape") return;
      event.preventDefault();
      event.stopPropagation();
      event.stopImmediatePropagation();
      void requestClose();
    };
    window.addEventListener("keydown", onKey, true);
    return () => window.removeEventListener("keydown", onKey, true);
  }, [requestClose]);

  const section = SETTINGS_SECTIONS.find((entry) => entry.id === shown) ?? SETTINGS_SECTIONS[0];

  return (
    <div
      data-settings-overlay
      className="qx-fade-in fixed inset-0 z-50 flex items-center justify-center bg-black/50"
      onMouseDown={() => void requestClose()}
    >
      <div
        ref={panel}
        role="dialog"
        aria-modal="true"
        aria-label="Settings"
        tabIndex={-1}
        data-settings-dialog
        onMouseDown={(event) => event.stopPropagation()}
        className="qx-pop-in relative flex h-[80%] w-[60rem] max-w-full overflow-hidden rounded-xl bg-base shadow-2xl outline-none"
      >
        <AccentArtwork
          picture={cognitioUrl}
          opacity={0.12}
          position="right center"
          className="absolute inset-y-0 right-0 w-[40%]"
        />
        <nav className="qx-glass-soft relative flex w-[13rem] shrink-0 flex-col gap-0.5 border-r border-border p-3">
          <h2 className="mb-3 px-2 text-sm font-semibold text-text-primary">Settings</h2>
          {SETTINGS_SECTIONS.map((entry) => {
            const on = entry.id === section?.id;
            const Icon = entry.icon;
            return (
              <button
                key={entry.id}
                type="button"
                data-settings-section={entry.id}
                aria-current={on ? "page" : undefined}
                onClick={() => setShown(entry.id)}
                className={`relative flex items-center gap-2 rounded-md px-2 py-1.5 text-left text-xs ${
                  on ? "bg-raised text-accent-text" : "text-text-secondary hover:bg-raised hover:text-text-primary"
                }`}
              >
                {on && <span className="absolute inset-y-1 left-0 w-0.5 rounded-full bg-accent-orange" />}
                <Icon size={14} />
                {entry.label}
              </button>
            );
          })}
          <button
            type="button"
            onClick={() => void requestClose()}
            className="mt-auto rounded-md border border-border px-2 py-1.5 text-xs text-text-secondary hover:bg-raised hover:text-text-primary"
          >
            Close
          </button>
        </nav>
        <div className="qx-scroll-thin relative min-w-0 flex-1 overflow-y-auto p-6">
          <UnsavedEntryContext.Provider value={report}>
            {section && <SectionBody key={section.id} section={section} />}
          </UnsavedEntryContext.Provider>
        </div>
      </div>
    </div>
  );
}
