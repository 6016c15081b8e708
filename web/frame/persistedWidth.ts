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
