// Where the user types into the page itself: fields, text areas, editable elements, the code
// editor. The terminal's hidden input is left out on purpose: the window's shortcuts work while a
// terminal has the focus, and a terminal is not a field that another terminal must keep off.
export const EDITABLE_SELECTOR = [
  "input",
  "textarea:not(.xterm-helper-textarea)",
  '[contenteditable="true"]',
  ".monaco-editor",
].join(", ");

/**
 * The class of a pane's terminal element. The terminal's keyboard input sits in that element's
 * shadow root, so the page sees the element itself as what has the focus and as the target of the
 * keys typed into the terminal.
 */
export const TERMINAL_ELEMENT_CLASS = "qx-terminal-inner";
export const TERMINAL_SELECTOR = `.${TERMINAL_ELEMENT_CLASS}`;

/** `target` is an element matching `selector`, or inside one; false for targets that are not elements. */
function isWithin(target: EventTarget | null, selector: string): boolean {
  const element = target as { closest?: (selector: string) => unknown } | null;
  return typeof element?.closest === "function" && element.closest(selector) !== null;
}

export function startsInEditable(target: EventTarget | null): boolean {
  return isWithin(target, EDITABLE_SELECTOR);
}

/** `target` is a terminal, or inside one. */
export function isInTerminal(target: EventTarget | null): boolean {
  return isWithin(target, TERMINAL_SELECTOR);
}
