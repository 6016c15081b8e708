import { THEMES } from "../theme";
import { themesByName } from "../theme";
import { useWorkspaceStore } from "../workspace/store";

// One swatch per theme, each drawn in that theme's own colours whatever theme is active.
export function ThemeGrid({ onPick }: { onPick?: () => void }) {
  const current = useWorkspaceStore((state) => state.themeName);
  return (
    <div role="listbox" aria-label="Themes" className="grid grid-cols-3 gap-2">
      {THEMES.map((record) => {
        const theme = themesByName.get(record.name);
        if (!theme) return null;
        const { ui, terminal } = theme;
        const selected = record.name === current;
        return (
          <button
            key={record.name}
            type="button"
            role="option"
            aria-selected={selected}
            data-theme-swatch={record.name}
            title={record.name}
            onClick={() => {
              useWorkspaceStore.getState().setTheme(record.name);
              onPick?.();
            }}
            className={`qx-press overflow-hidden rounded-lg border text-left ${
              selected ? "border-accent-orange" : "border-border hover:border-text-dim"
            }`}
          >
            <div className="flex h-10 items-center gap-1.5 px-2" style={{ background: ui.surface }}>
              <span className="h-4 w-4 rounded-full" style={{ background: ui.borderActive }} />
              <span className="h-3 w-3 rounded-full" style={{ background: terminal.green }} />
              <span className="h-3 w-3 rounded-full" style={{ background: terminal.blue }} />
              <span className="h-3 w-3 rounded-full" style={{ background: terminal.magenta }} />
            </div>
            {/* The name on a line of its own, whole: the kind goes under it. */}
            <div className="flex flex-col px-2 py-1 leading-tight" style={{ background: ui.bg }}>
              <span className="whitespace-nowrap text-[11px]" style={{ color: ui.text }}>
                {record.name}
              </span>
              <span className="text-[9px]" style={{ color: ui.text2 }}>
                {record.kind}
              </span>
            </div>
          </button>
        );
      })}
    </div>
  );
}
