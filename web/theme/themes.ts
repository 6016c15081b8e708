// Derived themes: the interface colours, the terminal palette and the editor's base theme,
// all built once from the written records.
import { contrastRatio, luminance, mixColor, readableShade } from "./contrast";
import { shadeColor } from "./shadeColor";
import { THEMES, type AnsiPalette, type ThemeKind, type ThemeRecord } from "./themeRecords";

export interface ThemeUi {
  bg: string;
  surface: string;
  raised: string;
  border: string;
  borderActive: string;
  // Slot names: they hold whatever colours the theme's two accents are.
  accentOrange: string;
  accentRed: string;
  // The first accent where it colours text (labels, links, badges): the accent itself where it
  // reads, else the nearest shade of it that does. Borders, fills and glows keep the accent.
  accentText: string;
  // Labels drawn on an accent fill (primary buttons).
  onAccent: string;
  text: string;
  text2: string;
  textDim: string;
  success: string;
  error: string;
}

// The terminal emulator's colour options, under the emulator's own option names.
export interface TerminalPalette extends AnsiPalette {
  background: string;
  foreground: string;
  cursor: string;
  cursorAccent: string;
  selectionBackground: string;
  brightBlack: string;
  brightRed: string;
  brightGreen: string;
  brightYellow: string;
  brightBlue: string;
  brightMagenta: string;
  brightCyan: string;
  brightWhite: string;
}

export interface Theme {
  name: string;
  kind: ThemeKind;
  ui: ThemeUi;
  terminal: TerminalPalette;
  editorMonacoTheme: "vs" | "vs-dark";
}

// Body-size text reads at 4.5:1 (WCAG AA).
export const BODY_TEXT_CONTRAST = 4.5;

// Where coloured text sits: the window's background, panels, and raised chips and hovered rows.
export function textGrounds(record: ThemeRecord): string[] {
  return [record.bg, record.surface, record.raised];
}

// The accent's text sits there too, and on badges tinted with the accent (a fifth of it over
// the background or a panel).
export function accentTextGrounds(record: ThemeRecord): string[] {
  const { bg, surface, accent } = record;
  return [...textGrounds(record), mixColor(accent, bg, 0.2), mixColor(accent, surface, 0.2)];
}

// A label on an accent fill: the background colour where it reads there; else the theme's
// colour (background or text) on the side of white or black that reads better on the accent,
// shaded further towards that end until it reads.
export function onAccentText(record: ThemeRecord): string {
  const { accent, bg, text } = record;
  if (contrastRatio(bg, accent) >= BODY_TEXT_CONTRAST) return bg;
  const towardsWhite = contrastRatio("#ffffff", accent) > contrastRatio("#000000", accent);
  const start = luminance(bg) > luminance(text) === towardsWhite ? bg : text;
  return readableShade(start, [accent], BODY_TEXT_CONTRAST, towardsWhite);
}

function deriveTheme(record: ThemeRecord): Theme {
  const { ansi } = record;
  const dark = record.kind === "dark";
  // Status colours label text too (exit marks, a pane's "working"); the terminal keeps the ANSI
  // colours as written.
  const readable = (colour: string, grounds = textGrounds(record)) =>
    readableShade(colour, grounds, BODY_TEXT_CONTRAST, dark);
  return {
    name: record.name,
    kind: record.kind,
    ui: {
      bg: record.bg,
      surface: record.surface,
      raised: record.raised,
      border: record.border,
      borderActive: record.accent,
      accentOrange: record.accent,
      accentRed: record.accent2,
      accentText: readable(record.accent, accentTextGrounds(record)),
      onAccent: onAccentText(record),
      text: record.text,
      text2: record.text2,
      textDim: record.textDim,
      success: readable(ansi.green),
      error: readable(ansi.red),
    },
    terminal: {
      background: record.surface,
      foreground: record.text,
      cursor: record.accent,
      cursorAccent: record.surface,
      selectionBackground: `${record.accent}40`,
      ...ansi,
      // A light theme's bright black must be darker than its black to stay readable.
      brightBlack: shadeColor(ansi.black, dark ? 0.35 : -0.2),
      brightRed: shadeColor(ansi.red, 0.2),
      brightGreen: shadeColor(ansi.green, 0.2),
      brightYellow: shadeColor(ansi.yellow, 0.2),
      brightBlue: shadeColor(ansi.blue, 0.2),
      brightMagenta: shadeColor(ansi.magenta, 0.2),
      brightCyan: shadeColor(ansi.cyan, 0.2),
      brightWhite: shadeColor(ansi.white, 0.25),
    },
    editorMonacoTheme: dark ? "vs-dark" : "vs",
  };
}

export const THEME_NAMES: readonly string[] = THEMES.map((record) => record.name);

export const themesByName: ReadonlyMap<string, Theme> = new Map(
  THEMES.map((record) => [record.name, deriveTheme(record)]),
);

export const DEFAULT_THEME_NAME = "Korvel";

// The theme of a possibly stale name: the default theme when the name is not a theme.
export function themeOrDefault(name: string): Theme {
  return themesByName.get(name) ?? (themesByName.get(DEFAULT_THEME_NAME) as Theme);
}

export function isThemeName(name: unknown): name is string {
  return typeof name === "string" && themesByName.has(name);
}

// Anything with a style declaration will do; the document's root element in the app.
export interface StyleTarget {
  style: { setProperty(name: string, value: string): void };
}

function documentRoot(): StyleTarget | undefined {
  return typeof document === "undefined" ? undefined : document.documentElement;
}

// Writes the interface colours into the root's style variables; every element that reads the
// variables recolours at once. The terminal and the editor follow the setting on their own.
export function applyTheme(theme: Theme, root: StyleTarget | undefined = documentRoot()): void {
  if (!root) return;
  const { ui } = theme;
  const variables: [string, string][] = [
    ["--qx-bg", ui.bg],
    ["--qx-surface", ui.surface],
    ["--qx-raised", ui.raised],
    ["--qx-border", ui.border],
    ["--qx-border-active", ui.borderActive],
    ["--qx-accent-red", ui.accentRed],
    ["--qx-accent-orange", ui.accentOrange],
    ["--qx-accent-text", ui.accentText],
    ["--qx-on-accent", ui.onAccent],
    ["--qx-text", ui.text],
    ["--qx-text-2", ui.text2],
    ["--qx-text-dim", ui.textDim],
    ["--qx-success", ui.success],
    ["--qx-error", ui.error],
    ["--qx-shadow-active", `0 0 0 1px ${ui.borderActive}, 0 0 14px -2px ${ui.borderActive}`],
  ];
  for (const [name, value] of variables) root.style.setProperty(name, value);
}
