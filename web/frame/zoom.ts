// The page zoom: a number kept as text under "korvel.zoom", applied as the root's CSS zoom.
import { storageKey } from "../storage/persistence";
import { readText, writeText, type TextStorage } from "../storage/textStorage";

export const ZOOM_KEY = storageKey("zoom");
const MIN_ZOOM = 0.5;
const MAX_ZOOM = 2;

const round2 = (value: number) => Math.round(value * 100) / 100;

// A missing, unparsable or zero value counts as 1; anything else is kept within 0.5..2, so a
// hand-edited value can never make the page unreadably small or large.
export function parseZoom(text: string | null): number {
  if (text === null || text.trim() === "") return 1;
  const value = Number(text);
  if (!Number.isFinite(value) || value === 0) return 1;
  return Math.min(MAX_ZOOM, Math.max(MIN_ZOOM, value));
}

export function stepZoom(zoom: number, step: "in" | "out" | "reset"): number {
  if (step === "reset") return 1;
  if (step === "in") return Math.min(MAX_ZOOM, round2(zoom + 0.1));
  return Math.max(MIN_ZOOM, round2(zoom - 0.1));
}

// A storage that cannot be read gives 1.
export function readZoom(from?: TextStorage): number {
  return parseZoom(readText(ZOOM_KEY, from));
}

// A zoom that cannot be stored still applies for this page load.
export function writeZoom(zoom: number, to?: TextStorage): void {
  writeText(ZOOM_KEY, String(zoom), to);
}

export function applyZoom(zoom: number): void {
  if (typeof document !== "undefined") document.documentElement.style.setProperty("zoom", String(zoom));
}
