import { applyTheme, type Theme } from "../theme";

// index.html marks the page's root so that, until this runs, the page paints no ground of its own
// and the web view's background shows (the host starts it in the stored theme's colour).
export const THEME_PENDING_ATTRIBUTE = "data-theme-pending";

/** Puts the stored theme on the root before the first render, then lets the page paint its ground. */
export function applyStartTheme(theme: Theme, root: HTMLElement = document.documentElement): void {
  applyTheme(theme, root);
  root.removeAttribute(THEME_PENDING_ATTRIBUTE);
}
