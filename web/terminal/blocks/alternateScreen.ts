// Full-screen programs (editors, pagers, top) draw on the terminal's alternate screen, which the
// terminal throws away when they leave it. What they draw there is screen painting, not output
// a block can show, so it is cut out: only text on the normal screen is kept.

// DEC private mode set and reset: ESC "[?" parameters "h" or "l".
const PRIVATE_MODE = /\x1b\[\?([0-9;]*)([hl])/g;
// 47 and 1047 switch screens; 1049 also saves and restores the cursor.
const ALTERNATE_SCREEN_MODES = new Set(["47", "1047", "1049"]);

export interface ScreenCut {
  /** The text that was drawn on the normal screen, without the switches themselves. */
  kept: string;
  /** The alternate screen is shown after the text. */
  alternate: boolean;
  /** The text switched to the alternate screen at least once. */
  entered: boolean;
}

/** Cuts complete text (no unfinished escape at its end) at the screen switches it holds. */
export function cutAlternateScreen(text: string, alternate: boolean): ScreenCut {
  if (!alternate && !text.includes("\x1b[?")) return { kept: text, alternate, entered: false };
  let kept = "";
  let from = 0;
  let entered = false;
  for (const match of text.matchAll(PRIVATE_MODE)) {
    if (!match[1]!.split(";").some((mode) => ALTERNATE_SCREEN_MODES.has(mode))) continue;
    const at = match.index;
    if (!alternate) kept += text.slice(from, at);
    from = at + match[0].length;
    const on = match[2] === "h";
    if (on && !alternate) entered = true;
    alternate = on;
  }
  if (!alternate) kept += text.slice(from);
  return { kept, alternate, entered };
}
