// Side panel widths, each stored under its own key as a number of pixels.
import { storageKey } from "../storage/persistence";
import { readText, writeText } from "../storage/textStorage";

export interface WidthSpec {
  key: string;
  initial: number;
  min: number;
  max: number;
}

export const FILES_WIDTH: WidthSpec = { key: storageKey("filesWidth"), initial: 224, min: 140, max: 560 };
export const RAIL_WIDTH: WidthSpec = { key: storageKey("railWidth"), initial: 384, min: 240, max: 720 };

export function clampWidth(value: number, spec: WidthSpec): number {
  return Math.min(spec.max, Math.max(spec.min, Math.round(value)));
}

// The stored number, rounded and clamped, when the text is a finite number; else the default.
export function parseWidth(text: string | null, spec: WidthSpec): number {
  if (text === null || text.trim() === "") return spec.initial;
  const value = Number(text);
  return Number.isFinite(value) ? clampWidth(value, spec) : spec.initial;
}

// The stored width of the panel, or its default when none can be read.
export function readWidth(spec: WidthSpec): number {
  return parseWidth(readText(spec.key), spec);
}

// A width that cannot be stored still applies for this page load.
export function writeWidth(spec: WidthSpec, width: number): void {
  writeText(spec.key, String(width));
}

// The least the pane grid keeps between the side panels: a Quad's two columns with their headers.
export const CENTRE_MIN_WIDTH = 360;
// What the frame's row holds besides the panels: the rail's column of buttons and a 1-px resize
// handle beside each shown panel.
const RAIL_COLUMN = 40;
const HANDLE = 1;

export interface PanelWidths {
  files: number;
  rail: number;
}

// The pixels of a row `row` wide that the shown panels may take between them.
function panelRoom(row: number, filesShown: boolean, railShown: boolean): number {
  const fixed = (filesShown ? HANDLE : 0) + (railShown ? HANDLE + RAIL_COLUMN : 0);
  return row - CENTRE_MIN_WIDTH - fixed;
}

// The widths the panels are drawn at in a row `row` pixels wide (null or 0: not laid out); a
// hidden panel's width is given as null. Stored widths are bounded by the panels' limits, not by
// the window, so a stored pair that leaves the grid less than CENTRE_MIN_WIDTH shrinks here: each
// panel gives up space in proportion to how far it is above its minimum, never below that
// minimum. The stored widths are left as they are.
export function panelWidthsIn(row: number | null, files: number | null, rail: number | null): PanelWidths {
  const drawn = { files: files ?? FILES_WIDTH.initial, rail: rail ?? RAIL_WIDTH.initial };
  if (row === null || row <= 0) return drawn;
  const room = panelRoom(row, files !== null, rail !== null);
  const shown = (files ?? 0) + (rail ?? 0);
  const slackFiles = files !== null ? Math.max(0, files - FILES_WIDTH.min) : 0;
  const slackRail = rail !== null ? Math.max(0, rail - RAIL_WIDTH.min) : 0;
  const slack = slackFiles + slackRail;
  if (shown <= room || slack === 0) return drawn;
  const cut = Math.min(slack, shown - room);
  const cutFiles = Math.round((cut * slackFiles) / slack);
  return { files: drawn.files - cutFiles, rail: drawn.rail - (cut - cutFiles) };
}

// The widest the panel `which` may be dragged to beside the other panel as drawn (null when
// hidden), so that a drag never takes the grid below CENTRE_MIN_WIDTH.
export function widestPanel(row: number | null, which: "files" | "rail", other: number | null): number {
  const spec = which === "files" ? FILES_WIDTH : RAIL_WIDTH;
  if (row === null || row <= 0) return spec.max;
  const room = which === "files" ? panelRoom(row, true, other !== null) : panelRoom(row, other !== null, true);
  return Math.max(spec.min, Math.min(spec.max, room - (other ?? 0)));
}
