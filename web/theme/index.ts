export { shadeColor } from "./shadeColor";
export { DARK_ANSI, LIGHT_ANSI, THEMES } from "./themeRecords";
export type { AnsiPalette, ThemeKind, ThemeRecord } from "./themeRecords";
export {
  DEFAULT_THEME_NAME,
  THEME_NAMES,
  applyTheme,
  deriveTheme,
  isThemeName,
  themeOrDefault,
  themesByName,
} from "./themes";
export type { StyleTarget, TerminalPalette, Theme, ThemeUi } from "./themes";
