import type { Layout } from "../records/workspace";

// A layout's cells in its columns and rows, the panes it holds drawn solid: the layout picker's
// options, and the new-workspace wizard's counts and presets.
export function LayoutThumbnail({ layout, current, size = 44 }: { layout: Layout; current: boolean; size?: number }) {
  const cells = layout.cols * layout.rows;
  return (
    <div
      aria-hidden="true"
      className="grid gap-[2px]"
      style={{
        width: size,
        height: Math.round(size * 0.66),
        gridTemplateColumns: `repeat(${layout.cols}, 1fr)`,
        gridTemplateRows: `repeat(${layout.rows}, 1fr)`,
      }}
    >
      {Array.from({ length: cells }, (_, i) => (
        <div
          key={i}
          className="rounded-[2px]"
          style={{
            background: current
              ? "color-mix(in srgb, var(--qx-accent-orange) 75%, transparent)"
              : "color-mix(in srgb, var(--qx-text-dim) 55%, transparent)",
            opacity: i < layout.panes ? 1 : 0.25,
          }}
        />
      ))}
    </div>
  );
}
