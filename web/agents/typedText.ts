// Text the system types into a terminal on the user's behalf, and the one set of rules it is
// typed by. Typed into a terminal, a control character acts as a keystroke: a line break
// submits the line, and tab, ^C, ^U, escape, DEL or a C1 control edit or cut it. What is typed
// is therefore one of three things, each with its own function here:
//
//  - a line an agent is to read (a pasted screenshot's path): checked, and refused whole when
//    it could run or pull in something the user did not ask for (`isSafeTypedLine`);
//  - a word or argument inside the shell's command line (a dropped path, a quoted system
//    prompt): every control character becomes a blank (`blankControlCharacters`);
//  - keys sent through a pane's writer: line breaks become blanks and a lone CR passes, which
//    is how a caller presses Enter (`flattenLineBreaks`);
//  - a message an agent reads in its own input (a task's first prompt), which the caller
//    submits itself: line feeds stay as the message's line breaks, CR LF becomes a line feed,
//    every other control character a blank (`blankControlsKeepingLineFeeds`).

/** Every character a terminal takes as a keystroke: the C0 controls, DEL and the C1 controls. */
const CONTROL_CHARACTER = /[\x00-\x1f\x7f-\x9f]/;
/** The same, with CR LF taken as one, so that a Windows line end becomes one blank. */
const CONTROL_CHARACTERS = /\r\n|[\x00-\x1f\x7f-\x9f]/g;
/** The same without the line feed, which a multi-line message keeps. */
const CONTROLS_BUT_LINE_FEED = /[\x00-\x09\x0b-\x1f\x7f-\x9f]/g;
/** A line break as text holds one: CR LF, LF, or a lone CR. */
const LINE_BREAKS = /\r\n|\r|\n/g;
/** A line break that would submit a line sent as keys; a lone CR is left as the Enter key. */
const LINE_FEEDS = /\r\n|\n/g;

const MAX_TYPED_LINE_CHARS = 300;

/**
 * A line typed for an agent to read passes this check or is not typed: a line break submits,
 * "/" "!" "#" start agent commands, "@" pulls files into an agent's context, and control
 * characters (which file names may hold) act as keystrokes.
 */
export function isSafeTypedLine(text: string): boolean {
  if (text.length < 1 || text.length > MAX_TYPED_LINE_CHARS) return false;
  if (CONTROL_CHARACTER.test(text)) return false;
  if (text.includes("@")) return false;
  const first = text.trimStart()[0];
  return first !== "/" && first !== "!" && first !== "#";
}

/** Text typed as one word: every control character a blank, the ends trimmed. */
export function blankControlCharacters(text: string): string {
  return text.replace(CONTROL_CHARACTERS, " ").trim();
}

/** A message typed for an agent: its line feeds kept, CR LF as a line feed, every other control a blank. */
export function blankControlsKeepingLineFeeds(text: string): string {
  return text.replace(/\r\n/g, "\n").replace(CONTROLS_BUT_LINE_FEED, " ");
}

/** Text put on one line: every line break, of any form, a blank. */
export function blankLineBreaks(text: string): string {
  return text.replace(LINE_BREAKS, " ");
}

/**
 * What a pane's writer sends to the shell: every line break becomes a blank, so nothing typed on
 * the user's behalf submits a line by accident; a lone CR passes, which is how a caller submits.
 */
export function flattenLineBreaks(text: string): string {
  return text.replace(LINE_FEEDS, " ");
}
