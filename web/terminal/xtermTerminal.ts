// A pane's xterm.js terminal as it is made, before it opens on the page: its options and the
// add-on that decides how many cells each character takes.

import { Unicode11Addon } from "@xterm/addon-unicode11";
import { Terminal, type ITheme } from "@xterm/xterm";

import { TERMINAL_SCROLLBACK } from "./terminalOptions";

export interface XtermLook {
  fontFamily: string;
  fontSize: number;
  theme: ITheme;
}

export function newTerminal(look: XtermLook): Terminal {
  const terminal = new Terminal({
    fontFamily: look.fontFamily,
    fontSize: look.fontSize,
    cursorBlink: true,
    scrollback: TERMINAL_SCROLLBACK,
    allowProposedApi: true,
    allowTransparency: true,
    theme: look.theme,
  });
  // The shell and the programs in it count an emoji such as 🤖 or ☕ as two columns (glibc's
  // wcwidth follows Unicode 9 and later). The terminal's own table is Unicode 6's, where they take
  // one cell: a line holding them was drawn narrower than the shell thinks, and its cursor and
  // every edit of the line landed in the wrong column.
  terminal.loadAddon(new Unicode11Addon());
  terminal.unicode.activeVersion = "11";
  return terminal;
}
