// The small pieces every settings section is built from.
import { useState, type ReactNode } from "react";
import { committedNumber } from "./numberDraft";

// The look of the sections' text fields and drop-downs.
export const FIELD_CLASS =
  "rounded-md border border-border bg-surface px-2 py-1 text-xs text-text-primary outline-none focus:border-border-active";

// The look of the sections' buttons.
export const BUTTON_CLASS =
  "qx-press rounded-md border border-border px-3 py-1 text-xs text-text-primary hover:border-accent-orange disabled:cursor-default disabled:opacity-50 disabled:hover:border-border";

export function SettingsSection({
  title,
  subtitle,
  children,
}: {
  title: string;
  subtitle?: string;
  children?: ReactNode;
}) {
  return (
    <section data-settings-body={title}>
      <h3 className="text-base font-semibold text-text-primary">{title}</h3>
      {subtitle !== undefined && <p className="mt-1 text-xs text-text-secondary">{subtitle}</p>}
      <div className="mt-4 flex flex-col gap-3">{children}</div>
    </section>
  );
}

export function SettingRow({ label, children }: { label: string; children: ReactNode }) {
  return (
    <div data-setting-row={label} className="flex items-center justify-between gap-4">
      <span className="text-xs text-text-secondary">{label}</span>
      {children}
    </div>
  );
}

export function SettingToggle({
  label,
  value,
  onChange,
}: {
  label: string;
  value: boolean;
  onChange(value: boolean): void;
}) {
  return (
    <SettingRow label={label}>
      <button
        type="button"
        role="switch"
        aria-checked={value}
        aria-label={label}
        onClick={() => onChange(!value)}
        className={`relative h-5 w-9 shrink-0 rounded-full transition-colors ${value ? "bg-accent-orange" : "bg-raised"}`}
      >
        <span
          className={`absolute top-0.5 h-4 w-4 rounded-full bg-white transition-[left] ${value ? "left-[18px]" : "left-0.5"}`}
        />
      </button>
    </SettingRow>
  );
}

// Shows the stored value until the user types; the draft is committed on leaving the field (Enter
// leaves it) and dropped either way, so a draft that is no number shows the stored value again.
export function NumberField({
  value,
  min,
  max,
  onCommit,
  label,
}: {
  value: number;
  min: number;
  max: number;
  onCommit(value: number): void;
  label?: string;
}) {
  const [draft, setDraft] = useState<string | null>(null);
  const commit = () => {
    if (draft !== null) {
      const committed = committedNumber(draft, min, max);
      if (committed !== null) onCommit(committed);
    }
    setDraft(null);
  };
  return (
    <input
      type="text"
      inputMode="decimal"
      aria-label={label}
      value={draft ?? String(value)}
      onChange={(event) => setDraft(event.target.value)}
      onBlur={commit}
      onKeyDown={(event) => {
        if (event.key === "Enter") event.currentTarget.blur();
      }}
      className={`w-20 ${FIELD_CLASS}`}
    />
  );
}
