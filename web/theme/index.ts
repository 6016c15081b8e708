export { THEMES } from "./themeRecords";
export { DEFAULT_THEME_NAME, applyTheme, isThemeName, themeOrDefault, themesByName } from "./themes";
export type { TerminalPalette, Theme } from "./themes";
