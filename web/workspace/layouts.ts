import type { Layout } from "../records/workspace";

// The nine grids, in the order of the layout picker.
export const LAYOUTS: readonly Layout[] = [
  { id: "single", label: "Single", panes: 1, cols: 1, rows: 1 },
  { id: "split", label: "Split", panes: 2, cols: 2, rows: 1 },
  { id: "quad", label: "Quad", panes: 4, cols: 2, rows: 2 },
  { id: "six", label: "Six", panes: 6, cols: 3, rows: 2 },
  { id: "eight", label: "Eight", panes: 8, cols: 4, rows: 2 },
  { id: "ten", label: "Ten", panes: 10, cols: 5, rows: 2 },
  { id: "twelve", label: "Twelve", panes: 12, cols: 4, rows: 3 },
  { id: "fourteen", label: "Fourteen", panes: 14, cols: 7, rows: 2 },
  { id: "sixteen", label: "Sixteen", panes: 16, cols: 4, rows: 4 },
];

export const DEFAULT_LAYOUT_ID = "single";

const SINGLE = LAYOUTS[0] as Layout;

export function isLayoutId(id: unknown): id is string {
  return typeof id === "string" && LAYOUTS.some((layout) => layout.id === id);
}

// An unknown layout id reads as "single" wherever a tab's layout is looked up.
export function layoutById(id: string): Layout {
  return LAYOUTS.find((layout) => layout.id === id) ?? SINGLE;
}

export function layoutByPaneCount(count: number): Layout | undefined {
  return LAYOUTS.find((layout) => layout.panes === count);
}

// The layout with the smallest pane count above that of the given one; none above "sixteen".
export function nextLargerLayout(id: string): Layout | undefined {
  const current = layoutById(id).panes;
  return LAYOUTS.find((layout) => layout.panes > current);
}

// The smallest layout that holds the given number of panes.
export function smallestLayoutFor(count: number): Layout {
  return LAYOUTS.find((layout) => layout.panes >= count) ?? (LAYOUTS[LAYOUTS.length - 1] as Layout);
}

/** The pane grid's CSS properties, under their style-object names. */
export interface GridStyle {
  display: "grid";
  gridTemplateColumns: string;
  gridAutoRows: string;
  gap: string;
}

// Equal columns that share the grid's width, each as narrow as that makes it (a pane too narrow
// for its whole header folds part of it into its menu, so a layout never scrolls sideways);
// rows made as needed, at least 230 px high, otherwise sharing the height.
export function gridStyle(layout: Layout): GridStyle {
  return {
    display: "grid",
    gridTemplateColumns: `repeat(${layout.cols}, minmax(0, 1fr))`,
    gridAutoRows: "minmax(230px, 1fr)",
    gap: "8px",
  };
}
