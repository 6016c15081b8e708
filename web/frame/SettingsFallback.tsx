import { X } from "lucide-react";
import { useEscape } from "./hooks";
import { ThemeGrid } from "./ThemeGrid";

// Until the full settings dialog is mounted in its place: the theme choice.
export function SettingsFallback({ onClose }: { onClose(): void }) {
  useEscape(true, onClose);
  return (
    <div className="fixed inset-0 z-50 flex items-center justify-center bg-black/50 qx-fade-in" onMouseDown={onClose}>
      <div
        role="dialog"
        aria-label="Settings"
        onMouseDown={(event) => event.stopPropagation()}
        className="qx-pop-in w-[34rem] max-w-[92%] rounded-xl border border-border bg-surface p-4 shadow-2xl"
      >
        <div className="mb-3 flex items-center">
          <h2 className="qx-font-display text-lg text-text-primary">Settings</h2>
          <button
            type="button"
            aria-label="Close settings"
            onClick={onClose}
            className="ml-auto rounded-md p-1 text-text-secondary hover:bg-raised hover:text-text-primary"
          >
            <X size={15} />
          </button>
        </div>
        <div className="mb-2 text-[11px] font-semibold uppercase tracking-[0.14em] text-text-secondary">Theme</div>
        <div className="qx-scroll-thin max-h-[60vh] overflow-y-auto pr-1">
          <ThemeGrid />
        </div>
      </div>
    </div>
  );
}
