// Where the user types into the page itself: fields, text areas, editable elements, the code
// editor. The terminal's hidden input is left out on purpose: the window's shortcuts work while a
// terminal has the focus, and a terminal is not a field that another terminal must keep off.
export const EDITABLE_SELECTOR = [
  "input",
  "textarea:not(.xterm-helper-textarea)",
  '[contenteditable="true"]',
  ".monaco-editor",
].join(", ");

export function startsInEditable(target: EventTarget | null): boolean {
  const element = target as { closest?: (selector: string) => unknown } | null;
  return typeof element?.closest === "function" && element.closest(EDITABLE_SELECTOR) !== null;
}
